#include "install/lwcfg.h"

#include "install/install_paths.h"
#include "tests/install/config_cases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace install {
namespace {

using testing::configsWithoutMarker;
using testing::lineOf;
using testing::markerLines;

const char *const testModulePath = "D:\\newtek\\plugins\\zelvar.p";

std::string joined(const std::vector<std::string_view> &lines) {
    std::string out;
    for (std::string_view l : lines) out += l;
    return out;
}

TEST(SplitLines, GivesWholeLinesOfAnyLengthAndLosesNoByte) {
    struct Case {
        std::string bytes;
        std::vector<std::size_t> lengths;  // bytes of each line, its line end included
    };
    const Case cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {3, 3}},
        {"a\nb", {2, 1}},
        {"lone\rcr\r\n", {9}},
        {"\n\n\r\n", {1, 1, 2}},
        {lineOf(300, "\r\n") + "next\r\n", {302, 6}},
        {lineOf(1000, "\n") + lineOf(10000, ""), {1001, 10000}},
    };
    for (const Case &c : cases) {
        const auto lines = splitLines(c.bytes);
        EXPECT_EQ(c.bytes, joined(lines)) << c.bytes.size();
        ASSERT_EQ(c.lengths.size(), lines.size()) << c.bytes.size();
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(c.lengths[i], lines[i].size()) << "line " << i;
    }
}

TEST(Marker, IsUpperCaseZelvarAnywhereInTheLine) {
    const std::pair<std::string, bool> cases[] = {
        {"Plugin DisplacementHandler ZELVAR D:\\x ZELVAR\r\n", true},
        {"Plugin ShaderHandler OtherZELVARish c:\\other.p Other\r\n", true},
        {"ZELVAR", true},
        {lineOf(10000, "\r\n", "ZELVAR", 9995), true},
        {"Plugin DisplacementHandler Foo d:\\newtek\\plugins\\zelvar.p Foo\r\n", false},
        {"ZelVar ZELVA R", false},
        {"", false},
    };
    for (const auto &[line, expected] : cases) EXPECT_EQ(expected, holdsMarker(line)) << line.substr(0, 60);
}

TEST(InstallEdit, AppendsOneLineEndThenTheEightServerLines) {
    std::string servers;
    for (const std::string &line : serverLines(testModulePath)) servers += line.substr(0, line.size() - 1) + "\r\n";
    const std::pair<std::string, std::string> cases[] = {
        // A file ending with a line end gets an empty line before the server lines.
        {"Plugin A B c:\\b.p B\r\n", "Plugin A B c:\\b.p B\r\n\r\n" + servers},
        // Without one, the line end written first completes the last line.
        {"Plugin A B c:\\b.p B", "Plugin A B c:\\b.p B\r\n" + servers},
        {"", "\r\n" + servers},
        // A lower-case module path is not the marker.
        {"Plugin A B c:\\zelvar.p B\r\n", "Plugin A B c:\\zelvar.p B\r\n\r\n" + servers},
    };
    for (const auto &[before, after] : cases) {
        const InstallEdit edit = editForInstall(before, testModulePath);
        EXPECT_TRUE(edit.appended) << before;
        EXPECT_EQ(after, edit.bytes) << before;
    }
}

TEST(InstallEdit, AppendsNothingWhenAnyLineHoldsTheMarkerAnywhere) {
    const std::string once = editForInstall("Plugin A B c:\\b.p B\r\n", testModulePath).bytes;
    std::vector<testing::ConfigCase> inputs = {{"installed once", once}, {"the marker alone", "ZELVAR\r\n"}};
    for (const auto &line : markerLines()) inputs.push_back({line.what, "first\r\n" + line.bytes + "last\r\n"});
    for (const auto &input : inputs) {
        const InstallEdit edit = editForInstall(input.bytes, testModulePath);
        EXPECT_FALSE(edit.appended) << input.what;
        EXPECT_EQ(input.bytes, edit.bytes) << input.what;
    }
}

TEST(UninstallEdit, DropsMarkerLinesAndKeepsEveryOtherLineInOrder) {
    std::string before;
    std::string kept;
    std::size_t markers = 0;
    // Far more lines than the Part's table of 256 held, with marker lines in between.
    for (int i = 0; i < 1000; ++i) {
        const std::string line = "Plugin Class" + std::to_string(i) + " Name c:\\zelvar\\m.p N\r\n";
        before += line;
        kept += line;
        if (i % 7 == 3) {
            before += "Plugin DisplacementHandler ZELVAR_X d:\\p.p ZELVAR_X\r\n";
            ++markers;
        }
    }
    const UninstallEdit edit = editForUninstall(before);
    EXPECT_EQ(kept, edit.bytes);
    EXPECT_EQ(markers, edit.dropped);
}

// A long line with the marker beyond column 254 once lost only its tail, and its head was glued
// onto the next line; a marker across the 254-character boundary was not seen at all.
TEST(UninstallEdit, DropsALongMarkerLineWholeAndLeavesItsNeighboursByteForByte) {
    const std::string before = "; host\r\n", after = lineOf(300, "\n") + "Plugin ImageLoader TGA d:\\tga.p TGA\r\n";
    for (const auto &line : markerLines()) {
        const std::string tail = line.bytes.ends_with("\n") ? after : "";
        const UninstallEdit edit = editForUninstall(before + line.bytes + tail);
        EXPECT_EQ(before + tail, edit.bytes) << line.what;
        EXPECT_EQ(1u, edit.dropped) << line.what;
    }
}

TEST(UninstallEdit, KeepsOtherLinesByteForByteWhateverTheirLineEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\nb\n", "a\nb\n"},         {"a\nZELVAR x\nb", "a\nb"},
        {"a\r\nb\r\n", "a\r\nb\r\n"}, {"lone\rcr\n", "lone\rcr\n"},
        {"x\r\r\n\n", "x\r\r\n\n"},   {"a\r\nZELVAR", "a\r\n"},
        {"ZELVAR\r\nb", "b"},         {lineOf(254, "\n"), lineOf(254, "\n")},
    };
    for (const auto &[before, after] : cases) EXPECT_EQ(after, editForUninstall(before).bytes) << before;
}

// The install's own line end stays: it ended the last line or began the empty line before ours.
TEST(UninstallEdit, UndoesAnInstallButKeepsTheLineEndItWrote) {
    for (const auto &config : configsWithoutMarker()) {
        const std::string installed = editForInstall(config.bytes, testModulePath).bytes;
        EXPECT_EQ(config.bytes + "\r\n", editForUninstall(installed).bytes) << config.what;
    }
}

}  // namespace
}  // namespace install
