// LWOB reading and writing: real files read with their known counts and written back byte for
// byte, detail polygons and shader sub-chunks kept, damaged files refused with a clear message.
#include "stage/lwob.h"
#include "stage/error.h"
#include "tests/stage/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

using namespace stagetest;

namespace {

std::filesystem::path data(const char *name) { return sourceDir() / "tests" / "data" / "lwob" / name; }

// Copies the string's full length, embedded zero bytes included, and adds no terminator, so a
// caller that needs a final zero must put it in the string itself.
std::vector<uint8_t> bytesOf(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Builds an object small enough to work out its encoded offsets by hand, yet covering the awkward
// shapes: nested detail polygons, a one-point polygon, a shader and an odd-length chunk. The
// damaged-file test depends on its five points and two names for its byte offsets, so a change
// here means working those out again.
stage::LwobObject smallObject() {
    stage::LwobObject o;
    o.points = {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}, {{0.5f, 0.5f, 2}}};
    o.surfaceNames = {"Skin", "Spark"};
    // Surface numbers count from 1 while point indices count from 0, so this quad is on "Skin" and
    // its first detail polygon, with surface 2, is on "Spark".
    stage::LwobPolygon quad{{0, 1, 2, 3}, 1, {}};
    quad.details.push_back({{0, 1, 4}, 2, {}});
    quad.details.push_back({{2, 3, 4}, 1, {}});
    o.polygons = {quad, {{4}, 2, {}}, {{1, 2, 4}, 1, {}}};
    // The SHDR text is built with an explicit length of 6 because a string made from the bare
    // literal would stop at the zero and lose it.
    stage::LwobSurface skin{"Skin",
                            {{"COLR", {200, 100, 50, 0}},
                             {"SHDR", bytesOf(std::string("Probe\0", 6))},
                             {"SDAT", bytesOf("color 1 0 0\n")}}};
    // TRAN is a big-endian 16-bit value on a scale where 256 is full, so {0, 128} reads back as
    // 0.5. ODD1 has three data bytes to force a pad byte on disk.
    stage::LwobSurface spark{"Spark", {{"TRAN", {0, 128}}, {"ODD1", {1, 2, 3}}}};
    o.surfaces = {skin, spark};
    return o;
}

}  // namespace

// Checks the parser against counts written down for each file, so a reader that skips or doubles a
// polygon shows up even if the encoder makes the matching mistake.
TEST(LwobFiles, RealFilesReadWithTheirCounts) {
    struct Case {
        const char *file;
        size_t points, polygons, triangles, quads;
        const char *surface;
    } cases[] = {
        {"ConcavePolygon.lwo", 64, 1, 0, 0, "test_Smoothing"},
        {"bluewithcylindrictexz.lwo", 8, 6, 0, 6, "Test"},
        {"formatDetection", 24, 1, 0, 0, "Default"},
        {"sphere_with_mat_gloss_10pc.lwo", 266, 288, 48, 240, "Default"},
        {"sphere_with_mat_gloss_50pc.lwo", 266, 288, 48, 240, "Default"},
    };
    for (const Case &c : cases) {
        stage::LwobObject o = stage::readLwob(data(c.file));
        EXPECT_EQ(c.points, o.points.size()) << c.file;
        EXPECT_EQ(c.polygons, o.polygons.size()) << c.file;
        size_t tri = 0, quad = 0;
        // Each comparison adds 0 or 1. Polygons of other sizes count in neither sum, which is why
        // the files with one large polygon expect 0 and 0, while the spheres give 48 + 240 = 288.
        for (const auto &p : o.polygons) tri += p.points.size() == 3, quad += p.points.size() == 4;
        EXPECT_EQ(c.triangles, tri) << c.file;
        EXPECT_EQ(c.quads, quad) << c.file;
        ASSERT_EQ(1u, o.surfaces.size()) << c.file;
        EXPECT_EQ(c.surface, o.surfaces[0].name) << c.file;
        EXPECT_EQ(std::vector<std::string>{c.surface}, o.surfaceNames) << c.file;
    }
    // The outline lists 66 corners over 64 points, so some points occur more than once; a reader
    // that dropped repeated indices would fail here.
    EXPECT_EQ(66u, stage::readLwob(data("ConcavePolygon.lwo")).polygons[0].points.size());
    EXPECT_EQ(24u, stage::readLwob(data("formatDetection")).polygons[0].points.size());
}

TEST(LwobFiles, RealFilesWrittenBackByteForByte) {
    for (const char *f : {"ConcavePolygon.lwo", "bluewithcylindrictexz.lwo", "formatDetection",
                          "sphere_with_mat_gloss_10pc.lwo", "sphere_with_mat_gloss_50pc.lwo"}) {
        // The raw bytes are parsed and encoded without touching the object between, so chunk
        // order, padding and sub-chunks the parser does not interpret must survive in the object
        // for the comparison to hold.
        std::vector<uint8_t> original = stage::readBytes(data(f));
        EXPECT_EQ(original, stage::encodeLwob(stage::parseLwob(original, f))) << f;
    }
}

TEST(LwobFiles, SurfaceSubChunksKeptInOrder) {
    stage::LwobObject tex = stage::readLwob(data("bluewithcylindrictexz.lwo"));
    std::vector<std::string> ids;
    for (const auto &c : tex.surfaces[0].chunks) ids.push_back(c.id);
    for (const char *id : {"COLR", "CTEX", "TIMG", "TSIZ", "GLOS", "ALPH"})
        EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), id)) << id;
    // Order matters because the texture sub-chunks after a CTEX belong to the texture it opens.
    // The loop above has already reported a missing id, which find would give here as the end
    // position.
    EXPECT_LT(std::find(ids.begin(), ids.end(), "CTEX"), std::find(ids.begin(), ids.end(), "TIMG"));
    // Joins the two big-endian bytes: {1, 0} gives 256. The -1 for a surface without GLOS cannot
    // be mistaken for a stored value, since two bytes give 0 to 65535.
    auto gloss = [](const stage::LwobObject &o) {
        for (const auto &c : o.surfaces[0].chunks)
            if (c.id == "GLOS") return (c.data[0] << 8) | c.data[1];
        return -1;
    };
    EXPECT_EQ(16, gloss(stage::readLwob(data("sphere_with_mat_gloss_10pc.lwo"))));
    EXPECT_EQ(256, gloss(stage::readLwob(data("sphere_with_mat_gloss_50pc.lwo"))));
}

TEST(LwobFiles, FileWithoutExtensionFoundByContent) {
    // Goes through the command line because choosing the format is part of what is tested: the
    // name has no extension to go by.
    RunResult r = runStage({"info", data("formatDetection").string()});
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("LWOB object")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("points 24")) << r.out;
    // The newline ends the number, so a count such as 10 or 12 does not pass as 1.
    EXPECT_NE(std::string::npos, r.out.find("polygons 1\n")) << r.out;
}

TEST(LwobFiles, DetailPolygonsShadersAndOddChunksRoundTrip) {
    stage::LwobObject o = smallObject();
    std::vector<uint8_t> bytes = stage::encodeLwob(o);
    stage::LwobObject back = stage::parseLwob(bytes, "small.lwo");
    // Three, not five: the two detail polygons stay inside the quad and do not appear as polygons
    // of their own.
    ASSERT_EQ(3u, back.polygons.size());
    ASSERT_EQ(2u, back.polygons[0].details.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 4}), back.polygons[0].details[0].points);
    EXPECT_EQ(2, back.polygons[0].details[0].surface);
    // The file format marks a polygon that has details by negating its surface number; the object
    // must show the plain number, 1, with the details held apart.
    EXPECT_EQ(1, back.polygons[0].surface);
    EXPECT_EQ(2, back.polygons[1].surface);
    auto shaders = stage::surfaceShaders(back.surfaces[0]);
    ASSERT_EQ(1u, shaders.size());
    EXPECT_EQ("Probe", shaders[0].server);
    // sdatChunk is a signed index into the surface's chunks. It is checked before the cast below,
    // which would turn a negative value into a huge index.
    ASSERT_GE(shaders[0].sdatChunk, 0);
    EXPECT_EQ(bytesOf("color 1 0 0\n"), back.surfaces[0].chunks[static_cast<size_t>(shaders[0].sdatChunk)].data);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), back.surfaces[1].chunks[1].data);  // odd length, padded on disk
    // Comparing bytes also covers what the checks above leave out, such as the pad byte after ODD1
    // and the third polygon.
    EXPECT_EQ(bytes, stage::encodeLwob(back));
    EXPECT_DOUBLE_EQ(0.5, stage::surfaceTransparency(&back.surfaces[1]));
    // New shader data replaces the old and is written back.
    stage::setShaderData(back.surfaces[0], shaders[0], bytesOf("transparency 0.25\n"));
    // The new text is 18 bytes where the old was 12, so the lengths of the SDAT, its surface chunk
    // and the whole form must be worked out afresh for this parse to succeed.
    stage::LwobObject again = stage::parseLwob(stage::encodeLwob(back), "again.lwo");
    auto sh = stage::surfaceShaders(again.surfaces[0]);
    EXPECT_EQ(bytesOf("transparency 0.25\n"), again.surfaces[0].chunks[static_cast<size_t>(sh[0].sdatChunk)].data);
}

TEST(LwobFiles, DamagedFilesNameFileChunkAndOffset) {
    std::vector<uint8_t> good = stage::encodeLwob(smallObject());
    // Changes one byte in a copy, leaving the shared good bytes intact for the next case.
    auto withByte = [&](size_t at, uint8_t v) {
        auto b = good;
        b[at] = v;
        return b;
    };
    // Offsets in the encoded object: FORM 0, PNTS at 12 (60 bytes), SRFS at 80, POLS at 100.
    size_t pols = 12 + 8 + 60 + 8 + 12;
    // Stops the test if the layout of the small object has moved; otherwise the single-byte edits
    // below would land in other fields and test something else.
    ASSERT_EQ(0, std::memcmp(good.data() + pols, "POLS", 4));
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *message;
    };
    // The edits hit the low byte of a big-endian field: byte 19 ends the PNTS length (60 becomes
    // 59), POLS + 9 ends the first polygon's corner count and POLS + 11 its first point index.
    // POLS + 5 is a high length byte instead, so 0x7f there asks for over eight million bytes.
    std::vector<Case> cases = {
        // a file cut inside its first chunk once made readers run past the end
        {"cut in PNTS", std::vector<uint8_t>(good.begin(), good.begin() + 40), "FORM chunk at offset 0: holds"},
        {"too short", std::vector<uint8_t>(good.begin(), good.begin() + 6), "too short for an object file"},
        {"not LWOB", withByte(8, 'X'), "not an LWOB object file"},
        {"PNTS not a multiple of 12", withByte(19, 59),
         "PNTS chunk at offset 12: holds 59 bytes, not a multiple of 12"},
        {"point index past the points", withByte(pols + 8 + 3, 9),
         "POLS chunk at offset 100: polygon 0 names point 9, the object has 5"},
        {"vertex count past the chunk", withByte(pols + 8 + 1, 200),
         "POLS chunk at offset 100: polygon 0 at offset 108 lists 200 points"},
        {"chunk longer than the form", withByte(pols + 5, 0x7f), "POLS chunk at offset 100: holds"},
    };
    // A second PNTS chunk once left the polygons read before it naming points that were gone.
    std::vector<uint8_t> twice = good;
    // A complete chunk: four id bytes, the big-endian length 12, then one point at the origin.
    std::vector<uint8_t> pnts{'P', 'N', 'T', 'S', 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    twice.insert(twice.end(), pnts.begin(), pnts.end());
    // The form length leaves out its own eight header bytes. It is rewritten so that the appended
    // chunk lies inside the form and the parser meets it as a second PNTS.
    uint32_t form = static_cast<uint32_t>(twice.size() - 8);
    for (int k = 0; k < 4; ++k) twice[4 + static_cast<size_t>(k)] = static_cast<uint8_t>(form >> (24 - 8 * k));
    cases.push_back({"second PNTS", twice, "is the second PNTS chunk; an object holds one"});
    for (const Case &c : cases) {
        try {
            stage::parseLwob(c.bytes, "bad.lwo");
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const stage::StageError &e) {
            std::string m = e.what();
            // Position 0 means the message starts with the file name, while the case's own text
            // may stand anywhere after it.
            EXPECT_EQ(0u, m.find("bad.lwo: ")) << c.what << ": " << m;
            EXPECT_NE(std::string::npos, m.find(c.message)) << c.what << ": " << m;
        }
    }
    // Every cut of the file is refused with a message, never a crash.
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        EXPECT_THROW(stage::parseLwob(cut, "cut.lwo"), stage::StageError) << n;
    }
    std::filesystem::path dir = freshDir("lwob-damaged");
    // Byte 50 falls within the point data, which runs from 20 to 80. This run shows that the
    // parser's error reaches the user as text on the error stream with exit code 1.
    writeFile(dir / "cut.lwo", std::string(good.begin(), good.begin() + 50));
    RunResult r = runStage({"info", (dir / "cut.lwo").string()});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("cut.lwo: FORM chunk at offset 0")) << r.err;
}

#ifndef _WIN32
// An independent reader sees the same points and faces in an object stage wrote. It runs
// natively only.
TEST(LwobFiles, IndependentReaderAgreesOnPointsAndFaces) {
    std::filesystem::path dir = freshDir("lwob-osgconv");
    stage::LwobObject o;
    // The points are at six different positions, which lets the comparison below identify a corner
    // by position alone.
    o.points = {{{0, 0, 0}}, {{2, 0, 0}}, {{2, 1, 0}}, {{0, 1, 0}}, {{1, 0.5f, 3}}, {{-1, 0.25f, 1.5f}}};
    o.surfaceNames = {"Grey"};
    o.surfaces = {{"Grey", {{"COLR", {128, 128, 128, 0}}}}};
    o.polygons = {{{0, 1, 2, 3}, 1, {}}, {{0, 1, 4}, 1, {}}, {{2, 3, 4}, 1, {}}, {{3, 0, 5}, 1, {}}};
    stage::writeLwob(dir / "shape.lwo", o);
    std::string cmd =
        "osgconv " + (dir / "shape.lwo").string() + " " + (dir / "shape.obj").string() + " >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    std::vector<std::array<double, 3>> v;
    std::vector<std::vector<int>> faces;
    for (const std::string &l : lines(readFile(dir / "shape.obj"))) {
        std::istringstream in(l);
        std::string kind;
        in >> kind;
        if (kind == "v") {
            std::array<double, 3> p{};
            // The reader turns the y-up frame into its own z-up one by swapping y and z.
            in >> p[0] >> p[2] >> p[1];
            v.push_back(p);
        } else if (kind == "f") {
            std::vector<int> f;
            // Takes the vertex number before the first slash and makes it zero-based: "3/1/2"
            // gives 2. A token without a slash is used whole.
            std::string t;
            while (in >> t) f.push_back(std::stoi(t.substr(0, t.find('/'))) - 1);
            faces.push_back(f);
        }
    }
    // Faces compared as sets of point positions, whatever order and numbering the reader chose.
    auto key = [](const std::array<double, 3> &p) {
        char b[64];
        // Adding 0.0 turns negative zero into plain zero; swapping axes can bring a sign, and
        // "-0.000" would not match "0.000".
        std::snprintf(b, sizeof b, "%.3f %.3f %.3f", p[0] + 0.0, p[1] + 0.0, p[2] + 0.0);
        return std::string(b);
    };
    // The inner sets forget corner order and starting point; the multiset keeps repeated faces, so
    // a triangle written twice is counted twice.
    std::multiset<std::set<std::string>> got, want;
    for (const auto &f : faces) {
        std::set<std::string> s;
        // at() throws on an index outside the vertex list, including a negative one, which the
        // cast makes huge.
        for (int i : f) s.insert(key(v.at(static_cast<size_t>(i))));
        got.insert(s);
    }
    std::set<std::string> points;
    for (const auto &p : o.points) points.insert(key({p[0], p[1], p[2]}));
    std::set<std::string> seen;
    for (const auto &p : v) seen.insert(key(p));
    // Compared as sets because the reader may give one point several vertices, for instance one
    // for each face using it.
    EXPECT_EQ(points, seen);
    // The reader may split the quad into two triangles.
    size_t area = 0;
    for (const auto &poly : o.polygons) {
        std::set<std::string> s;
        for (uint16_t i : poly.points) s.insert(key({o.points[i][0], o.points[i][1], o.points[i][2]}));
        want.insert(s);
        // Counts triangles, not surface area: n corners make n - 2 triangles, so the quad gives 2
        // and the three triangles 3, 5 in total. The sum is the same whether or not the reader
        // splits the quad.
        area += poly.points.size() - 2;
    }
    size_t gotTriangles = 0;
    for (const auto &f : faces) gotTriangles += f.size() - 2;
    EXPECT_EQ(area, gotTriangles);
    for (const auto &w : want) {
        // The quad is left out because a split one has no four-corner match; the triangle total
        // above covers it.
        if (w.size() == 3) {
            EXPECT_EQ(1u, got.count(w)) << *w.begin();
        }
    }
}
#endif
