// install.exe as a user meets it: started from a package folder on Y:, with host trees made on
// the mapped drives, its dialog and message boxes driven by a robot in this process.
#include "install/install_paths.h"
#include "install/installer.h"
#include "tests/install/config_cases.h"
#include "tests/win32/install/installer_robot.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using robot::Action;
using robot::Outcome;
using robot::readFile;
using robot::snapshot;
using robot::writeFile;

// Copies at most 511 characters and the terminator; a longer text is cut.
std::string windowText(HWND w) {
    char text[512] = {};
    GetWindowTextA(w, text, sizeof text);
    return text;
}

// Saves the window as it is on the screen as a 24-bit BMP.
void saveScreen(HWND w, const std::string &path) {
    RECT r;
    GetWindowRect(w, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as BMP files store rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    // The section's rows live in memory this process can read, so bits can go straight to the file
    // after the copy.
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    // GDI may batch its drawing; without the flush, bits could be read before BitBlt has written
    // them.
    GdiFlush();
    // BMP rows are padded to a multiple of 4 bytes: a width of 141 gives 423 bytes, and (423 + 3)
    // & ~3 makes the stride 424.
    const DWORD stride = (width * 3 + 3) & ~3u, size = stride * height;
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    // A 24-bit picture has no palette, so the rows follow directly after the two headers, 14 + 40
    // = 54 bytes into the file.
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + size;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(&file), sizeof file);
    out.write(reinterpret_cast<const char *>(&info.bmiHeader), sizeof info.bmiHeader);
    out.write(static_cast<const char *>(bits), size);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// Gives each test emptied drives and a fresh package on Y: whose files hold short known texts. A
// test then builds its host trees with hostTree, starts the installer through run, and compares
// message texts, single files or whole snapshots.
class InstallDialog : public ::testing::Test {
protected:
    const std::string package = "Y:\\pkg";

    void SetUp() override {
        robot::clearDrives();
        ASSERT_FALSE(robot::binFolder().empty()) << "ZELVAR_BIN is not set";
        robot::makeFolders(package);
        ASSERT_TRUE(
            CopyFileA((robot::binFolder() + "\\install.exe").c_str(), (package + "\\install.exe").c_str(), FALSE));
        // The contents name the file they belong to, so installedOn can tell a file copied to the
        // wrong name from the right one. They must stay in step with the strings compared there.
        writeFile(package + "\\zelvar.p", "module bytes");
        for (std::string_view s : install::sampleScenes)
            writeFile(package + "\\zelvar\\" + std::string(s), "scene " + std::string(s));
        for (std::string_view o : install::sampleObjects)
            writeFile(package + "\\zelvar\\objects\\" + std::string(o), "object " + std::string(o));
    }

    // Makes the least a drive needs to count as a host in these tests: a newtek folder with
    // plugins and programs\LW.CFG. The programs folder comes from writeFile, which creates missing
    // parents.
    void hostTree(char drive, const std::string &config) {
        const std::string root = std::string{drive, ':'} + "\\newtek";
        robot::makeFolders(root + "\\plugins");
        writeFile(root + "\\programs\\LW.CFG", config);
    }

    // The inspect function, if given, gets the open dialog before the action is carried out on it.
    Outcome run(Action action, const std::function<void(HWND)> &inspect = {}) {
        return robot::runInstaller(package + "\\install.exe", action, inspect);
    }

    // True only when the module, every sample scene and every sample object have the package's
    // contents. A missing file reads as empty and so counts as not installed.
    bool installedOn(char drive) {
        const std::string root = std::string{drive, ':'} + "\\newtek";
        bool all = readFile(root + "\\plugins\\zelvar.p") == "module bytes";
        for (std::string_view s : install::sampleScenes)
            all = all && readFile(root + "\\zelvar\\" + std::string(s)) == "scene " + std::string(s);
        for (std::string_view o : install::sampleObjects)
            all = all && readFile(root + "\\zelvar\\objects\\" + std::string(o)) == "object " + std::string(o);
        return all;
    }
};

// The second line is a near match to the installer's own lines: the same DisplacementHandler class
// and a module name that also starts with zelvar. It has to survive an uninstall, so matching by
// prefix alone would show up as a lost line.
const std::string baseConfig =
    "; plug-ins\r\nPlugin ImageLoader TGA d:\\newtek\\plugins\\tga.p TGA\r\n"
    "Plugin DisplacementHandler Wave d:\\newtek\\plugins\\zelvar_wave.p Wave\r\n";

struct ChildSearch {
    std::string text;
    HWND found = nullptr;
};

// Returning FALSE ends the enumeration, so the first child with the text wins. With no match,
// found stays null and the caller's assertion reports it.
BOOL CALLBACK findChildByText(HWND w, LPARAM l) {
    auto *s = reinterpret_cast<ChildSearch *>(l);
    if (windowText(w) != s->text) return TRUE;
    s->found = w;
    return FALSE;
}

TEST_F(InstallDialog, OpensCentredWithItsControlsAndInstallSelected) {
    const Outcome r = run(Action::cancelInstall, [](HWND dialog) {
        EXPECT_EQ("install", windowText(dialog));
        RECT client;
        GetClientRect(dialog, &client);
        POINT origin = {0, 0};
        ClientToScreen(dialog, &origin);
        // Control, text, and place in dialog units of the 141 by 92 unit client area.
        struct Control {
            const char *text;
            int id;
            int x, y, w, h;
        };
        const Control controls[] = {
            {"OK", IDOK, 74, 41, 50, 14},  {"Cancel", IDCANCEL, 74, 62, 50, 14}, {"Zelvar setup", 0, 5, 7, 113, 8},
            {"options", 0, 5, 30, 57, 48}, {"install", 1000, 10, 45, 47, 10},    {"uninstall", 1001, 10, 60, 47, 10},
        };
        // Pixels per dialog unit, taken from the real client area so that the font in use does not
        // matter. With a client 282 pixels wide ux is 2, and the OK button at x = 74 is expected
        // 148 pixels in; rounding may shift an edge by up to 2.
        const double ux = client.right / 141.0, uy = client.bottom / 92.0;
        for (const Control &c : controls) {
            ChildSearch s{c.text};
            EnumChildWindows(dialog, findChildByText, reinterpret_cast<LPARAM>(&s));
            ASSERT_NE(nullptr, s.found) << c.text;
            // An id of 0 in the table marks a label or frame whose id is not checked.
            if (c.id) {
                EXPECT_EQ(c.id, GetDlgCtrlID(s.found)) << c.text;
            }
            RECT r;
            GetWindowRect(s.found, &r);
            EXPECT_NEAR(c.x * ux, r.left - origin.x, 2.0) << c.text;
            EXPECT_NEAR(c.y * uy, r.top - origin.y, 2.0) << c.text;
            EXPECT_NEAR(c.w * ux, r.right - r.left, 2.0) << c.text;
            EXPECT_NEAR(c.h * uy, r.bottom - r.top, 2.0) << c.text;
        }
        EXPECT_EQ(BST_CHECKED, SendMessageA(GetDlgItem(dialog, 1000), BM_GETCHECK, 0, 0));
        EXPECT_EQ(BST_UNCHECKED, SendMessageA(GetDlgItem(dialog, 1001), BM_GETCHECK, 0, 0));
        // Enter presses the default button, so OK must report itself as one.
        EXPECT_NE(0, SendMessageA(GetDlgItem(dialog, IDOK), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
        EXPECT_NE(0, GetWindowLongA(dialog, GWL_STYLE) & WS_SYSMENU);
        EXPECT_NE(0, GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);

        RECT w, work;
        GetWindowRect(dialog, &w);
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        // Halves are kept as doubles, since an odd sum of edges puts the centre between two
        // pixels; one pixel off is allowed.
        EXPECT_NEAR((work.left + work.right) / 2.0, (w.left + w.right) / 2.0, 1.0);
        EXPECT_NEAR((work.top + work.bottom) / 2.0, (w.top + w.bottom) / 2.0, 1.0);

        const std::string screens = robot::buildFolder() + "\\screens";
        robot::makeFolders(screens);
        // Both the picture and the pixel counts below read the screen rather than the window, so
        // whatever covers the dialog would be read in its place.
        SetForegroundWindow(dialog);
        RedrawWindow(dialog, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        // The picture is taken from the screen: wait until the dialog's face shows there.
        POINT inside{3, 3};
        ClientToScreen(dialog, &inside);
        EXPECT_TRUE(robot::waitUntil([&] {
            HDC screen = GetDC(nullptr);
            const COLORREF shown = GetPixel(screen, inside.x, inside.y);
            ReleaseDC(nullptr, screen);
            return shown == GetSysColor(COLOR_3DFACE);
        }));
        saveScreen(dialog, screens + "\\install_dialog.bmp");

        // The icon is handed out only for dragging: its gold and deep blue are nowhere in the
        // caption.
        RECT frame;
        GetWindowRect(dialog, &frame);
        // The client origin in screen coordinates is the first row below the caption, so the loop
        // covers the top border and caption and stops short of the client area.
        const int captionBottom = origin.y;
        HDC screen = GetDC(nullptr);
        int iconPixels = 0;
        for (int y = frame.top; y < captionBottom; ++y) {
            for (int x = frame.left; x < frame.left + 48 && x < frame.right; ++x) {
                const COLORREF c = GetPixel(screen, x, y);
                // A pixel counts when each channel is less than 24 away from the wanted one, which
                // allows for shading: red 20 matches 10, red 40 does not.
                const auto like = [c](int r, int g, int b) {
                    return std::abs(GetRValue(c) - r) < 24 && std::abs(GetGValue(c) - g) < 24 &&
                        std::abs(GetBValue(c) - b) < 24;
                };
                if (like(10, 30, 90) || like(235, 185, 40)) ++iconPixels;
            }
        }
        ReleaseDC(nullptr, screen);
        EXPECT_EQ(0, iconPixels);
    });
    // Cancelling must end the installer without any message box.
    EXPECT_TRUE(r.texts.empty());
}

TEST_F(InstallDialog, HostDriveIsDWhenDAndEBothHoldNewtek) {
    hostTree('D', baseConfig);
    hostTree('E', baseConfig);
    const Outcome r = run(Action::install);
    EXPECT_EQ(std::vector<std::string>{install::installedMessage}, r.texts);
    const std::string cfg = readFile("D:\\newtek\\programs\\LW.CFG");
    const std::string first =
        baseConfig + "\r\nPlugin DisplacementHandler ZELVAR D:\\newtek\\plugins\\zelvar.p ZELVAR\r\n";
    // Only the start of the file is compared: the old text, a line end, then the first server
    // line. Any further server lines follow it and are not looked at here.
    EXPECT_EQ(first, cfg.substr(0, first.size()));
    EXPECT_TRUE(installedOn('D'));
    // E: must be left wholly alone, both its config and its folders.
    EXPECT_EQ(baseConfig, readFile("E:\\newtek\\programs\\LW.CFG"));
    EXPECT_FALSE(robot::exists("E:\\newtek\\zelvar"));
}

// Z: is the Unix root here and is left alone: that the end mark is never probed is shown by the
// core's own drive-order test, which runs in this build too. Only its absence is checked.
TEST_F(InstallDialog, NewtekOnlyOnNFailsToFindTheHostTree) {
    if (robot::exists("Z:\\newtek")) GTEST_SKIP() << "Z:\\newtek exists on this machine";
    hostTree('N', baseConfig);
    // Taken before either action, so the comparison after the loop shows that neither the install
    // nor the uninstall wrote anything before giving up.
    const auto before = snapshot();
    for (Action a : {Action::install, Action::uninstall}) {
        const Outcome r = run(a);
        EXPECT_EQ(std::vector<std::string>{install::noHostTree}, r.texts);
    }
    EXPECT_EQ(before, snapshot());
}

TEST_F(InstallDialog, FallbackConfigInstallsAndUninstallThenRefuses) {
    // This tree is built by hand, as hostTree would put LW.CFG in programs. Here that folder
    // exists but is empty and the config lies one level up.
    robot::makeFolders("D:\\newtek\\plugins");
    robot::makeFolders("D:\\newtek\\programs");
    writeFile("D:\\newtek\\LW.CFG", baseConfig);
    const Outcome installed = run(Action::install);
    // The order matters: the notice about the missing config comes first, and the install still
    // goes on to its normal end.
    EXPECT_EQ((std::vector<std::string>{install::programsConfigMissing, install::installedMessage}), installed.texts);
    const std::string cfg = readFile("D:\\newtek\\LW.CFG");
    // The 9 is the length of the appended "\r\nPlugin ", two characters for the line end and seven
    // for the word and its space.
    EXPECT_EQ(baseConfig + "\r\nPlugin ", cfg.substr(0, baseConfig.size() + 9));
    EXPECT_NE(std::string::npos, cfg.find("ZELVAR_Motion D:\\newtek\\plugins\\zelvar.p ZELVAR_Motion\r\n"));
    EXPECT_TRUE(installedOn('D'));

    // Uninstalling does not fall back to the upper config. It must refuse before touching
    // anything, so the installed files and the server lines are all still there afterwards.
    const auto before = snapshot();
    const Outcome refused = run(Action::uninstall);
    EXPECT_EQ(std::vector<std::string>{install::uninstallConfigMissing}, refused.texts);
    EXPECT_EQ(before, snapshot());
}

TEST_F(InstallDialog, InstallThenUninstallLeavesTheTreeAndOtherLinesAsTheyWere) {
    // The config is made long, 300 extra lines and two very long ones, so that lines cut or lost
    // while the file is rewritten would show in the comparison at the end.
    std::string config = baseConfig;
    for (int i = 0; i < 300; ++i)
        config += "Plugin Class" + std::to_string(i) + " N d:\\p" + std::to_string(i) + ".p N\r\n";
    // Long lines of other programs, an LF line end, and no line end at the very end.
    config += install::testing::lineOf(1000, "\n") + install::testing::lineOf(10000, "\r\n") + "; the end";
    hostTree('D', config);
    // The user's files sit inside the folders the installer fills, so uninstalling may remove its
    // own samples but neither these files nor the folders holding them.
    writeFile("D:\\newtek\\zelvar\\objects\\mine.lwo", "the user's own object");
    writeFile("D:\\newtek\\zelvar\\mine.lws", "the user's own scene");
    const auto before = snapshot();

    EXPECT_EQ(std::vector<std::string>{install::installedMessage}, run(Action::install).texts);
    EXPECT_TRUE(installedOn('D'));
    // A second install appends nothing.
    const std::string once = readFile("D:\\newtek\\programs\\LW.CFG");
    EXPECT_EQ(std::vector<std::string>{install::installedMessage}, run(Action::install).texts);
    EXPECT_EQ(once, readFile("D:\\newtek\\programs\\LW.CFG"));

    EXPECT_EQ(std::vector<std::string>{install::uninstalledMessage}, run(Action::uninstall).texts);
    // Not const, because the config entry is replaced below. That file is the one expected
    // difference, and once it is checked and set back, a single comparison covers the rest of the
    // drives.
    auto after = snapshot();
    // The line end written ahead of the server lines stays.
    EXPECT_EQ(config + "\r\n", after["D:\\newtek\\programs\\LW.CFG"]);
    after["D:\\newtek\\programs\\LW.CFG"] = config;
    EXPECT_EQ(before, after);
}

// Installs first so that there is something to lose: on a bare tree, a cancelled uninstall that
// went ahead anyway might leave no trace.
TEST_F(InstallDialog, CancelOrClosingChangesNothing) {
    hostTree('D', baseConfig);
    EXPECT_EQ(std::vector<std::string>{install::installedMessage}, run(Action::install).texts);
    const auto before = snapshot();
    for (Action a : {Action::cancelInstall, Action::cancelUninstall, Action::closeBySystemMenu}) {
        const Outcome r = run(a);
        // The action is printed as its number in the enum, which tells the loop's rounds apart in
        // a failure.
        EXPECT_TRUE(r.texts.empty()) << static_cast<int>(a);
        EXPECT_EQ(before, snapshot()) << static_cast<int>(a);
    }
}

}  // namespace
