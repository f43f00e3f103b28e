// Writes the seed corpora of the QMF reader and settings fuzzers: qmf_seeds READER_DIR SETTINGS_DIR.
#include "tests/playback/qmf_writer.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace qmftest;

// Builds small motion files and settings texts in memory and writes each one into the folder of
// the fuzzer it feeds. The motion files run from streams in both layouts to a truncated one, a
// foreign FORM and groups inside other groups. Both folders must exist beforehand, since
// std::ofstream creates no directories.
static void save(const std::string &dir, const std::string &name, const Bytes &bytes) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

static void saveText(const std::string &dir, const std::string &name, const std::string &text) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << text;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qmf_seeds READER_DIR SETTINGS_DIR\n");
        return 2;
    }
    const std::string reader = argv[1], settings = argv[2];
    const Particle a{1, 2, 3, 0x80FF8000u, 1}, b{4, 5, 6, 0x00000000u, 0};
    save(reader, "layout0.qmf", layout0File({{a, b}, {b, a}, {a, a}}));
    // Each record pairs a number with its particle, so a frame may list a few, none (the third) or
    // go out of order: the last has 2 before 0.
    save(reader, "layout1.qmf", layout1File(3, {{{0, a}, {1, b}, {2, a}}, {{1, a}}, {}, {{2, b}, {0, b}}}));
    save(reader, "layout1_gaps.qmf", layout1File(4, {{{3, a}}, {{9, b}, {0, a}}}));
    save(reader, "odd_sizes.qmf", group("FORM", "QMFD", {head(2, 1), indexedFrame({{1, a}}), chunk("NOTE", {})}));
    save(reader, "picture.qmf", group("FORM", "ILBM", {chunk("BMHD", Bytes(20, 1))}));
    save(reader, "list.qmf", group("CAT ", "QMFD", {group("FORM", "QMFD", {head(1, 0), fullFrame({a})})}));
    save(reader, "nested.qmf", group("FORM", "QMFD", {head(1, 0), group("PROP", "QMFD", {fullFrame({a})})}));
    Bytes cut = layout0File({{a, b}, {b, a}});
    // Shortened only after the whole stream was built, so what remains was written for seven more
    // bytes.
    cut.resize(cut.size() - 7);
    save(reader, "cut.qmf", cut);

    saveText(settings, "displacement.txt",
             "Plugin DisplacementHandler 1 Quandrel\nMotionDataFile x\nUsage 0 1 2\nFirstFrame 0\nLastFrame 0\n"
             "DeadSpot 0.000000 -100.000000 0.000000\nDeadBehindCamera 0\nQuandraEnd\n");
    saveText(settings, "item.txt",
             "MotionDataFile x\nMotionIndex 1\nUsage 0 1 65536\nPathAlignment 1\nLookAheadFrames 2\nAutoSpin 1\n"
             "SpinSpeed 45.5\nSpinAxis 0 1 0\nQuandraEnd\n");
    // The NUL is appended as a char because a std::string made from a literal stops at the first
    // NUL.
    saveText(settings, "shader.txt", std::string("MotionDataFile x") + '\0');
    return 0;
}
