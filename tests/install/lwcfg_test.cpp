#include "install/lwcfg.h"

#include "install/install_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace install {
namespace {

const char *const testModulePath = "D:\\newtek\\plugins\\zelvar.p";

std::string joined(const std::vector<std::string_view> &pieces) {
    std::string out;
    for (std::string_view p : pieces) out += p;
    return out;
}

// Text characters of a piece as a text-mode read counts them: CR LF is one.
std::size_t textLength(std::string_view piece) {
    std::size_t n = piece.size();
    if (piece.ends_with("\r\n")) --n;
    return n;
}

TEST(SplitPieces, CutsLongLinesInto254CharacterPiecesAndLosesNoByte) {
    struct Case {
        std::string bytes;
        std::vector<std::size_t> lengths;  // text characters of each piece
    };
    const Case cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {2, 2}},
        {"a\nb", {2, 1}},
        {std::string(253, 'x') + "\r\n", {254}},
        {std::string(254, 'x') + "\r\n", {254, 1}},
        {std::string(600, 'x') + "\r\nnext\r\n", {254, 254, 93, 5}},
        {std::string(508, 'x'), {254, 254}},
        {"lone\rcr\r\n", {8}},
    };
    for (const Case &c : cases) {
        const auto pieces = splitPieces(c.bytes);
        EXPECT_EQ(c.bytes, joined(pieces)) << c.bytes.size();
        ASSERT_EQ(c.lengths.size(), pieces.size()) << c.bytes.size();
        for (std::size_t i = 0; i < pieces.size(); ++i)
            EXPECT_EQ(c.lengths[i], textLength(pieces[i])) << c.bytes.size() << " piece " << i;
    }
}

TEST(SplitPieces, NeverSplitsACrLfPair) {
    for (std::size_t n = 250; n < 260; ++n) {
        const std::string bytes = std::string(n, 'x') + "\r\n" + std::string(n, 'y') + "\r\n";
        for (std::string_view piece : splitPieces(bytes)) {
            EXPECT_FALSE(piece.ends_with("\r")) << n;
            EXPECT_FALSE(piece.starts_with("\n")) << n;
            EXPECT_LE(textLength(piece), pieceLength) << n;
        }
    }
}

TEST(Marker, IsUpperCaseZelvarAnywhereInThePiece) {
    const std::pair<const char *, bool> cases[] = {
        {"Plugin DisplacementHandler ZELVAR D:\\x ZELVAR\r\n", true},
        {"Plugin ShaderHandler OtherZELVARish c:\\other.p Other\r\n", true},
        {"ZELVAR", true},
        {"Plugin DisplacementHandler Foo d:\\newtek\\plugins\\zelvar.p Foo\r\n", false},
        {"ZelVar ZELVA R", false},
        {"", false},
    };
    for (const auto &[piece, expected] : cases) EXPECT_EQ(expected, holdsMarker(piece)) << piece;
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

TEST(InstallEdit, AppendsNothingWhenAnyPieceHoldsTheMarker) {
    const std::string once = editForInstall("Plugin A B c:\\b.p B\r\n", testModulePath).bytes;
    const std::string inputs[] = {
        once,
        "ZELVAR\r\n",
        "Plugin X ZELVAR_Other c:\\o.p O",
        // The marker in the third piece of a long line still counts.
        std::string(600, 'x') + "ZELVAR\r\n",
    };
    for (const std::string &bytes : inputs) {
        const InstallEdit edit = editForInstall(bytes, testModulePath);
        EXPECT_FALSE(edit.appended) << bytes.size();
        EXPECT_EQ(bytes, edit.bytes) << bytes.size();
    }
}

TEST(UninstallEdit, DropsMarkerPiecesAndKeepsEveryOtherLineInOrder) {
    std::string before;
    std::string kept;
    std::size_t markers = 0;
    // Well past 256 kept pieces, with marker lines in between.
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

TEST(UninstallEdit, UndoesAnInstallButKeepsTheLineEndItWrote) {
    const std::string inputs[] = {"A\r\nB\r\n", "A\r\nB", "", "zelvar lower\r\n"};
    for (const std::string &before : inputs) {
        const std::string installed = editForInstall(before, testModulePath).bytes;
        EXPECT_EQ(before + "\r\n", editForUninstall(installed).bytes) << before;
    }
}

// Kept lines are written back as text, so a line that ended in a bare LF comes back with the
// system's CR LF; every other byte stays as it was.
TEST(UninstallEdit, WritesKeptLinesBackWithCrLfLineEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\nb\n", "a\r\nb\r\n"},     {"a\nZELVAR x\nb", "a\r\nb"},
        {"a\r\nb\r\n", "a\r\nb\r\n"}, {"lone\rcr\n", "lone\rcr\r\n"},
        {"x\r\r\n\n", "x\r\r\n\r\n"}, {std::string(254, 'x') + "\n", std::string(254, 'x') + "\r\n"},
    };
    for (const auto &[before, after] : cases) EXPECT_EQ(after, editForUninstall(before).bytes) << before;
}

TEST(UninstallEdit, JudgesEachPieceOfALongLineByItself) {
    const std::string first(254, 'a');
    const std::string second = std::string(100, 'b') + "ZELVAR" + std::string(148, 'b');
    const std::string third = "tail\r\n";
    const UninstallEdit edit = editForUninstall(first + second + third + "next\r\n");
    EXPECT_EQ(first + third + "next\r\n", edit.bytes);
    EXPECT_EQ(1u, edit.dropped);
}

}  // namespace
}  // namespace install
