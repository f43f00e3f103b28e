// Feeds arbitrary settings to the three playback handlers' loaders and savers. Every
// "MotionDataFile" names one small sound file, so the fuzzer never opens files of its own choosing.
#include "playback/displacement.h"
#include "playback/item_motion.h"
#include "playback/module.h"
#include "playback/motion_library.h"
#include "playback/shader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Splits the input into lines and plays them as stored settings to the displacement, item motion
// and shader handlers in turn, each taken through create, load, evaluate, save and destroy. All
// three share one motion library and one line source, which has to be rewound before each further
// load. Lines naming a motion file are redirected to a tiny file that is written once per process,
// on first use.
std::string motionFile() {
    static const std::string path = [] {
        std::string p = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/qmf_settings_fuzz.qmf";
        // FORM QMFD, HEAD (2 particles, layout 0), two frames.
        std::vector<unsigned char> b;
        auto put32 = [&b](uint32_t v) {
            for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
        };
        auto id = [&b](const char *t) { b.insert(b.end(), t, t + 4); };
        id("FORM");
        // The FORM size counts all that follows it: 4 for the type, 14 for HEAD (8 header, 6 data)
        // and 8 + 34 for each frame, 102 in total. A frame's 34 bytes are two records of four
        // 32-bit words and one byte.
        put32(4 + 14 + 2 * (8 + 34));
        id("QMFD");
        id("HEAD");
        put32(6);
        put32(2);
        b.push_back(0);
        b.push_back(0);
        for (int f = 0; f < 2; ++f) {
            id("FRAM");
            put32(34);
            for (int j = 0; j < 2; ++j) {
                // The sum is taken before the comparison, so only the first record of the first
                // frame is zero; the others get 1.0f, whose bits are 0x3F800000.
                for (int k = 0; k < 4; ++k) put32(0x3F800000u * uint32_t(f + j > 0));
                b.push_back(1);
            }
        }
        if (std::FILE *f = std::fopen(p.c_str(), "wb")) {
            std::fwrite(b.data(), 1, b.size(), f);
            std::fclose(f);
        }
        return p;
    }();
    return path;
}

// Hands out one line per read and -1 after the last. A line longer than max - 1 loses its tail for
// good, because next has already moved on: with max 8, fourteen characters give seven and a NUL.
// max must be at least 1 to leave room for that NUL.
struct Lines {
    std::vector<std::string> lines;
    size_t next = 0;
    static int32_t read(void *data, char *buffer, int32_t max) {
        auto *self = static_cast<Lines *>(data);
        if (self->next >= self->lines.size()) return -1;
        const std::string &line = self->lines[self->next++];
        const size_t n = std::min<size_t>(line.size(), size_t(max - 1));
        std::copy(line.begin(), line.begin() + std::ptrdiff_t(n), buffer);
        buffer[n] = '\0';
        return int32_t(n);
    }
};

void discard(void *, const char *, int32_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    Lines input;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        if (line.rfind("MotionDataFile", 0) == 0) line = "MotionDataFile " + motionFile();
        input.lines.push_back(line);
        // A final line end adds no empty line, but an empty line between two others is kept.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }

    quandra::MotionLibrary library;
    quandra::displacementLibrary = quandra::shaderLibrary = quandra::itemMotionLibrary = &library;
    DisplacementHandler d{};
    ShaderHandler s{};
    ItemMotionHandler m{};
    quandra::displacementActivate(HANDLER_VERSION, nullptr, &d, &library);
    quandra::shaderActivate(HANDLER_VERSION, nullptr, &s, &library);
    quandra::itemMotionActivate(HANDLER_VERSION, nullptr, &m, &library);
    LWSaveState scene{LWIO_SCENE, nullptr, discard};
    LWSaveState object{LWIO_OBJECT, nullptr, discard};

    LWInstance di = d.create();
    LWLoadState load{LWIO_SCENE, &input, Lines::read};
    d.load(di, &load);
    d.newTime(di, nullptr, 1, 1.0 / 30.0);
    // Three points, one more than the motion file has particles.
    for (int i = 0; i < 3; ++i) {
        LWDisplacementAccess a{};
        d.evaluate(di, &a);
    }
    d.save(di, &scene);

    LWInstance mi = m.create();
    input.next = 0;
    m.load(mi, &load);
    LWItemMotionAccess access{nullptr, 1, 1.0 / 30.0,
                              [](int32_t, double, double out[3]) { out[0] = out[1] = out[2] = 0; },
                              [](int32_t, const double *) {}};
    m.evaluate(mi, &access);
    m.save(mi, &scene);

    LWInstance si = s.create();
    input.next = 0;
    // Object mode still reads through Lines, so each call returns at most one input line, without
    // its line end, however large the buffer.
    LWLoadState bytes{LWIO_OBJECT, &input, Lines::read};
    s.load(si, &bytes);
    LWShaderAccess sa{};
    s.evaluate(si, &sa);
    s.save(si, &object);

    d.destroy(di);
    m.destroy(mi);
    s.destroy(si);
    // The library is a local and dies on return, so the global pointers are cleared, but only
    // after the instances are destroyed.
    quandra::displacementLibrary = quandra::shaderLibrary = quandra::itemMotionLibrary = nullptr;
    return 0;
}
