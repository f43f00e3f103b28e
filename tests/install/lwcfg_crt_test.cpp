// The LW.CFG edits against the C run time's own text streams: what 254-character reads of a text
// file give, kept or dropped by the marker and written back as text, and what appending to a
// file opened for reading and update leaves. Only the Windows run time translates line ends, so
// the comparison is built into the win32 build only (and runs under Wine there).
#include "install/install_paths.h"
#include "install/lwcfg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace install {
namespace {

const char *const testModulePath = "D:\\newtek\\plugins\\zelvar.p";

std::vector<std::string> configs() {
    std::vector<std::string> out = {
        "",
        "a\r\nb\r\n",
        "a\nb\nZELVAR\nc",
        "lone\rcr\r\nx\r\r\n\n\n",
        std::string(253, 'x') + "\r\n" + std::string(254, 'y') + "\r\n" + std::string(255, 'z') + "\n",
        std::string(600, 'x') + "ZELVAR" + std::string(300, 'y') + "\r\nlast",
        // The marker cut by the 254-character read is seen in neither piece.
        std::string(251, 'x') + "ZELVAR\r\nPlugin A B c:\\zelvar.p B\r\n",
        "; plug-ins\r\nPlugin ImageLoader TGA d:\\newtek\\plugins\\tga.p TGA\r\n"
        "Plugin DisplacementHandler ZELVAR d:\\newtek\\plugins\\zelvar.p ZELVAR\r\n",
    };
    // Lines of every length around the read size, with each kind of line end.
    const char *const ends[] = {"\r\n", "\n", "\r"};
    std::string mixed;
    for (int n = 240; n < 270; ++n)
        mixed += std::string(n, static_cast<char>('a' + n % 26)) + (n % 5 == 0 ? "ZELVAR" : "") + ends[n % 3];
    out.push_back(mixed);
    return out;
}

class CrtText : public ::testing::Test {
protected:
    void SetUp() override {
        path = (std::filesystem::temp_directory_path() /
                ("lwcfg_crt_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                   .string();
    }
    void TearDown() override { std::filesystem::remove(path); }

    void writeBytes(const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    std::string readBytes() {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::string path;
};

TEST_F(CrtText, UninstallMatchesTextReadsAndWrites) {
    for (const std::string &bytes : configs()) {
        writeBytes(bytes);
        std::vector<std::string> kept;
        std::FILE *f = std::fopen(path.c_str(), "r+");
        ASSERT_NE(nullptr, f);
        char buffer[256];
        while (std::fgets(buffer, 255, f))
            if (!std::strstr(buffer, "ZELVAR")) kept.emplace_back(buffer);
        std::fclose(f);
        f = std::fopen(path.c_str(), "w");
        ASSERT_NE(nullptr, f);
        for (const std::string &piece : kept) std::fputs(piece.c_str(), f);
        std::fclose(f);
        EXPECT_EQ(readBytes(), editForUninstall(bytes).bytes) << bytes;
    }
}

TEST_F(CrtText, InstallMatchesAppendingAfterTextReads) {
    for (const std::string &bytes : configs()) {
        writeBytes(bytes);
        std::FILE *f = std::fopen(path.c_str(), "r+");
        ASSERT_NE(nullptr, f);
        char buffer[256];
        bool found = false;
        while (!found && std::fgets(buffer, 255, f)) found = std::strstr(buffer, "ZELVAR") != nullptr;
        if (!found) {
            std::fseek(f, 0, SEEK_END);
            std::fputs("\n", f);
            for (const std::string &line : serverLines(testModulePath)) std::fputs(line.c_str(), f);
        }
        std::fclose(f);
        const InstallEdit edit = editForInstall(bytes, testModulePath);
        EXPECT_EQ(!found, edit.appended) << bytes;
        EXPECT_EQ(readBytes(), edit.bytes) << bytes;
    }
}

}  // namespace
}  // namespace install
