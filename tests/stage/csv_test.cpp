// The CSV outputs write their numbers without printf; the files must be byte for byte what the
// "%d,%d,%zu,%.9g,..." formats wrote. One exception, in the win32 build only: its C library
// printed a NaN without its sign, where the native one (and now both) writes "-nan" for a
// negative one.
#include "stage/csv_numbers.h"
#include "stage/lwsc.h"
#include "stage/outputs.h"
#include "stage/scene_runtime.h"
#include "tests/stage/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Doubles of every kind: random bit patterns (subnormal, huge, NaN of either sign), the
// coordinates and colours runs write, and the edges where %g turns to exponent notation.
std::vector<double> someDoubles() {
    std::vector<double> v = {0.0,
                             -0.0,
                             1e-5,
                             -1e-5,
                             9.99999999e-5,
                             0.0001,
                             123456789.5,
                             999999999.0,
                             999999999.5,
                             1e9,
                             0.1,
                             1.0 / 3,
                             2.0 / 3,
                             5e-324,
                             1.7976931348623157e308,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::nan(""),
                             -std::nan("")};
    std::mt19937_64 rng(19);
    std::uniform_real_distribution<double> coordinate(-50, 50), unit(0, 1);
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        v.push_back(d);
        v.push_back(coordinate(rng));
        v.push_back(unit(rng));
        v.push_back(std::ldexp(coordinate(rng), int(rng() % 120) - 60));
        v.push_back(float(coordinate(rng)));  // what single-precision points become
    }
    return v;
}

// A number as "%.9g" printed it, the sign of a NaN shown as the native C library showed it.
std::string g9(double v) {
    if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

}  // namespace

TEST(CsvNumbers, AsPercentNineG) {
    size_t differ = 0;
    std::string first;
    for (double d : someDoubles()) {
        std::string line;
        stage::CsvLine().number(d).endInto(line);
        const std::string expected = g9(d) + "\n";
        if (line != expected && differ++ == 0) first = expected + " written as " + line;
    }
    EXPECT_EQ(0u, differ) << first;
    std::string whole;
    stage::CsvLine().number(-2147483647 - 1).number(std::numeric_limits<size_t>::max()).number(0).endInto(whole);
    EXPECT_EQ("-2147483648," + std::to_string(std::numeric_limits<size_t>::max()) + ",0\n", whole);
}

// Positions and shading of one frame, through the sink, against the same rows printed as the
// sink printed them.
TEST(CsvSink, FilesAsThePrintfFormatsWroteThem) {
    const char scene[] =
        "LWSC\n1\n\nFirstFrame 1\nLastFrame 1\nFrameStep 1\nFramesPerSecond 30\n\n"
        "AddNullObject a\nObjectMotion (unnamed)\n  9\n  1\n  0 0 0 0 0 0 1 1 1 0 0 0 0 0\n"
        "AddNullObject b\nObjectMotion (unnamed)\n  9\n  1\n  1.5 -2 1e-7 30 0 0 1 1 1 0 0 0 0 0\n";
    stage::SceneRuntime runtime(stage::parseScene(scene, "csv.lws"), "");
    const std::vector<double> values = someDoubles();
    stage::FrameResult frame;
    frame.frame = -7;
    frame.time = 1 / 30.0;
    size_t next = 0;
    auto take = [&] { return values[next++ % values.size()]; };
    for (int object : {1, 2}) {
        stage::ObjectFrame of;
        of.item = runtime.object(object);
        for (int i = 0; i < 3000; ++i) {
            of.world.push_back({take(), take(), take()});
            of.shading.push_back({{take(), take(), take()}, take()});
        }
        frame.objects.push_back(of);
    }
    const auto dir = stagetest::freshDir("csv_sink");
    std::string positions = "frame,object,point,x,y,z\n", shading = "frame,object,polygon,r,g,b,t\n";
    char row[64];
    for (const stage::ObjectFrame &o : frame.objects)
        for (size_t i = 0; i < o.world.size(); ++i) {
            std::snprintf(row, sizeof row, "%d,%d,%zu", frame.frame, o.item->objectNumber, i);
            positions += row + ("," + g9(o.world[i][0])) + "," + g9(o.world[i][1]) + "," + g9(o.world[i][2]) + "\n";
            const stage::PolygonShade &sh = o.shading[i];
            shading += row + ("," + g9(sh.color[0])) + "," + g9(sh.color[1]) + "," + g9(sh.color[2]) + "," +
                g9(sh.transparency) + "\n";
        }
    std::string items = "frame,item,x,y,z,h,p,b\n";
    int n = 0;
    for (stage::ItemState &s : runtime.items()) {
        stage::Vec3 p, hpb;
        stage::itemWorldPose(runtime, s, frame.time, p, hpb);
        std::snprintf(row, sizeof row, "%d,%d", frame.frame, ++n);
        items += row;
        for (double v : {p[0], p[1], p[2], hpb[0], hpb[1], hpb[2]}) items += "," + g9(v);
        items += "\n";
    }
    const struct {
        stage::CsvSink::Kind kind;
        const char *file;
        const std::string &expected;
    } cases[] = {{stage::CsvSink::Positions, "positions.csv", positions},
                 {stage::CsvSink::Shading, "shading.csv", shading},
                 {stage::CsvSink::Items, "items.csv", items}};
    for (const auto &c : cases) {
        {
            stage::CsvSink sink(dir / c.file, c.kind);
            sink.frame(runtime, frame);
            sink.finish();
        }
        EXPECT_TRUE(stagetest::readFile(dir / c.file) == c.expected) << c.file;
    }
}
