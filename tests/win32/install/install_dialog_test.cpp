// install.exe as a user meets it: started from a package folder on Y:, with host trees made on
// the mapped drives, its dialog and message boxes driven by a robot in this process.
#include "install/install_paths.h"
#include "install/installer.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Letters the run script maps to folders of the build; z: is the Unix root and is never written.
const char* const kTestDrives = "DEFGHNY";

std::string windowsPath(const std::string& unix) {
    std::string out = "Z:";
    for (char c : unix) out += c == '/' ? '\\' : c;
    return out;
}

std::string binFolder() {
    const char* bin = std::getenv("ZELVAR_BIN");
    return bin ? windowsPath(bin) : std::string();
}

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Names in a folder, through the system's own search (the run time's directory iterator does
// not open drive roots under Wine).
std::vector<std::pair<std::string, bool>> listFolder(const std::string& folder) {
    std::vector<std::pair<std::string, bool>> names;
    WIN32_FIND_DATAA found;
    const std::string pattern = (folder.back() == '\\' ? folder : folder + "\\") + "*";
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        names.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    return folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

void removeTree(const std::string& path, bool folder) {
    if (!folder) {
        DeleteFileA(path.c_str());
        return;
    }
    for (const auto& [name, sub] : listFolder(path)) removeTree(joinPath(path, name), sub);
    RemoveDirectoryA(path.c_str());
}

void collect(const std::string& folder, std::map<std::string, std::string>& entries) {
    for (const auto& [name, sub] : listFolder(folder)) {
        const std::string path = joinPath(folder, name);
        if (path.rfind("Y:\\pkg", 0) == 0) continue;
        if (sub) {
            entries[path] = "<dir>";
            collect(path, entries);
        } else {
            entries[path] = readFile(path);
        }
    }
}

// Every file and folder of the test drives but the package on Y:.
std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> entries;
    for (const char* d = kTestDrives; *d; ++d) collect(std::string{*d, ':', '\\'}, entries);
    return entries;
}

struct Box {
    std::string title;
    std::string text;
    bool ownedByDialog = false;
    int buttons = 0;
    bool iconShown = false;
};

enum class Action { install, uninstall, cancelInstall, cancelUninstall, closeBySystemMenu };

struct Outcome {
    bool dialogFound = false;
    std::vector<Box> boxes;
    std::vector<std::string> texts;
    bool ended = false;
};

struct Search {
    DWORD pid;
    bool wantDialog;
    HWND found;
};

std::string className(HWND w) {
    char name[64] = {};
    GetClassNameA(w, name, sizeof name);
    return name;
}

std::string windowText(HWND w) {
    char text[512] = {};
    GetWindowTextA(w, text, sizeof text);
    return text;
}

// The installer's dialog is the box with the radio group; any other dialog window is a message box.
BOOL CALLBACK findWindowOf(HWND w, LPARAM l) {
    auto* s = reinterpret_cast<Search*>(l);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != s->pid || !IsWindowVisible(w) || className(w) != "#32770") return TRUE;
    if ((GetDlgItem(w, 1000) != nullptr) != s->wantDialog) return TRUE;
    s->found = w;
    return FALSE;
}

HWND findWindow(DWORD pid, bool dialog) {
    Search s{pid, dialog, nullptr};
    EnumWindows(findWindowOf, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

BOOL CALLBACK countButton(HWND w, LPARAM l) {
    if (className(w) == "Button" && IsWindowVisible(w)) ++*reinterpret_cast<int*>(l);
    return TRUE;
}

Box readBox(HWND box, HWND dialog) {
    Box b;
    b.title = windowText(box);
    char text[512] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    b.text = text;
    b.ownedByDialog = GetWindow(box, GW_OWNER) == dialog;
    EnumChildWindows(box, countButton, reinterpret_cast<LPARAM>(&b.buttons));
    HWND icon = GetDlgItem(box, 1088);
    b.iconShown = icon && IsWindowVisible(icon) && SendMessageA(icon, STM_GETICON, 0, 0) != 0;
    return b;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Saves the window as it is on the screen as a 24-bit BMP.
void saveScreen(HWND w, const std::string& path) {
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
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    const DWORD stride = (width * 3 + 3) & ~3u, size = stride * height;
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + size;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    out.write(static_cast<const char*>(bits), size);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

class InstallDialog : public ::testing::Test {
protected:
    const std::string package = "Y:\\pkg";

    void SetUp() override {
        for (const char* d = kTestDrives; *d; ++d) {
            const std::string root = std::string{*d, ':', '\\'};
            ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(root.c_str())) << root << " is not mapped";
            for (const auto& [name, sub] : listFolder(root)) removeTree(joinPath(root, name), sub);
        }
        fs::create_directories(package);
        ASSERT_FALSE(binFolder().empty()) << "ZELVAR_BIN is not set";
        fs::copy_file(binFolder() + "\\install.exe", package + "\\install.exe");
        writeFile(package + "\\zelvar.p", "module bytes");
        for (std::string_view s : install::kSampleScenes)
            writeFile(package + "\\zelvar\\" + std::string(s), "scene " + std::string(s));
        for (std::string_view o : install::kSampleObjects)
            writeFile(package + "\\zelvar\\objects\\" + std::string(o), "object " + std::string(o));
    }

    void hostTree(char drive, const std::string& config) {
        const std::string root = std::string{drive, ':'} + "\\newtek";
        fs::create_directories(root + "\\plugins");
        writeFile(root + "\\programs\\LW.CFG", config);
    }

    // Starts install.exe, does what the action says, reads and dismisses every message box
    // until the program ends.
    Outcome run(Action action, const std::function<void(HWND)>& inspect = {}) {
        Outcome result;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        std::string command = "\"" + package + "\\install.exe\"";
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            package.c_str(), &startup, &process)) {
            ADD_FAILURE() << "cannot start " << command;
            return result;
        }
        HWND dialog = nullptr;
        result.dialogFound = waitFor([&] { return (dialog = findWindow(process.dwProcessId, true)) != nullptr; });
        if (result.dialogFound) {
            if (inspect) inspect(dialog);
            HWND un = GetDlgItem(dialog, 1001);
            switch (action) {
            case Action::uninstall:
            case Action::cancelUninstall:
                PostMessageA(un, BM_CLICK, 0, 0);
                EXPECT_TRUE(waitFor([&] { return SendMessageA(un, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
                EXPECT_EQ(BST_UNCHECKED, SendMessageA(GetDlgItem(dialog, 1000), BM_GETCHECK, 0, 0));
                break;
            default:
                break;
            }
            switch (action) {
            case Action::install:
            case Action::uninstall:
                PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
                break;
            case Action::cancelInstall:
            case Action::cancelUninstall:
                PostMessageA(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
                break;
            case Action::closeBySystemMenu:
                PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
                break;
            }
        }
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
            if (std::chrono::steady_clock::now() > end) break;
            if (HWND box = findWindow(process.dwProcessId, false)) {
                // A box may still be filling in its text when first seen.
                std::this_thread::sleep_for(30ms);
                Box b = readBox(box, dialog);
                result.texts.push_back(b.text);
                result.boxes.push_back(b);
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                waitFor([&] { return !IsWindow(box); });
            }
        }
        result.ended = WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
        if (!result.ended) TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        EXPECT_TRUE(result.dialogFound);
        EXPECT_TRUE(result.ended) << "install.exe did not end";
        for (const Box& b : result.boxes) {
            EXPECT_EQ("install", b.title) << b.text;
            EXPECT_TRUE(b.ownedByDialog) << b.text;
            EXPECT_EQ(1, b.buttons) << b.text;
            EXPECT_FALSE(b.iconShown) << b.text;
        }
        return result;
    }

    bool installedOn(char drive) {
        const std::string root = std::string{drive, ':'} + "\\newtek";
        bool all = readFile(root + "\\plugins\\zelvar.p") == "module bytes";
        for (std::string_view s : install::kSampleScenes)
            all = all && readFile(root + "\\zelvar\\" + std::string(s)) == "scene " + std::string(s);
        for (std::string_view o : install::kSampleObjects)
            all = all && readFile(root + "\\zelvar\\objects\\" + std::string(o)) == "object " + std::string(o);
        return all;
    }
};

const std::string kConfig =
    "; plug-ins\r\nPlugin ImageLoader TGA d:\\newtek\\plugins\\tga.p TGA\r\n"
    "Plugin DisplacementHandler Wave d:\\newtek\\plugins\\zelvar_wave.p Wave\r\n";

struct ChildSearch {
    std::string text;
    HWND found = nullptr;
};

BOOL CALLBACK findChildByText(HWND w, LPARAM l) {
    auto* s = reinterpret_cast<ChildSearch*>(l);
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
            const char* text;
            int id;
            int x, y, w, h;
        };
        const Control controls[] = {
            {"OK", IDOK, 74, 41, 50, 14},          {"Cancel", IDCANCEL, 74, 62, 50, 14},
            {"Zelvar setup", 0, 5, 7, 113, 8},     {"options", 0, 5, 30, 57, 48},
            {"install", 1000, 10, 45, 47, 10},     {"uninstall", 1001, 10, 60, 47, 10},
        };
        const double ux = client.right / 141.0, uy = client.bottom / 92.0;
        for (const Control& c : controls) {
            ChildSearch s{c.text};
            EnumChildWindows(dialog, findChildByText, reinterpret_cast<LPARAM>(&s));
            ASSERT_NE(nullptr, s.found) << c.text;
            if (c.id) EXPECT_EQ(c.id, GetDlgCtrlID(s.found)) << c.text;
            RECT r;
            GetWindowRect(s.found, &r);
            EXPECT_NEAR(c.x * ux, r.left - origin.x, 2.0) << c.text;
            EXPECT_NEAR(c.y * uy, r.top - origin.y, 2.0) << c.text;
            EXPECT_NEAR(c.w * ux, r.right - r.left, 2.0) << c.text;
            EXPECT_NEAR(c.h * uy, r.bottom - r.top, 2.0) << c.text;
        }
        EXPECT_EQ(BST_CHECKED, SendMessageA(GetDlgItem(dialog, 1000), BM_GETCHECK, 0, 0));
        EXPECT_EQ(BST_UNCHECKED, SendMessageA(GetDlgItem(dialog, 1001), BM_GETCHECK, 0, 0));
        EXPECT_NE(0, SendMessageA(GetDlgItem(dialog, IDOK), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);

        RECT w, work;
        GetWindowRect(dialog, &w);
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        EXPECT_NEAR((work.left + work.right) / 2.0, (w.left + w.right) / 2.0, 1.0);
        EXPECT_NEAR((work.top + work.bottom) / 2.0, (w.top + w.bottom) / 2.0, 1.0);

        const char* bin = std::getenv("ZELVAR_BIN");
        const std::string screens = windowsPath(std::string(bin) + "/../screens");
        fs::create_directories(screens);
        UpdateWindow(dialog);
        std::this_thread::sleep_for(200ms);
        saveScreen(dialog, screens + "\\install_dialog.bmp");
    });
    EXPECT_TRUE(r.texts.empty());
}

TEST_F(InstallDialog, HostDriveIsDWhenDAndEBothHoldNewtek) {
    hostTree('D', kConfig);
    hostTree('E', kConfig);
    const Outcome r = run(Action::install);
    EXPECT_EQ(std::vector<std::string>{install::kInstalled}, r.texts);
    const std::string cfg = readFile("D:\\newtek\\programs\\LW.CFG");
    const std::string first =
        kConfig + "\r\nPlugin DisplacementHandler ZELVAR D:\\newtek\\plugins\\zelvar.p ZELVAR\r\n";
    EXPECT_EQ(first, cfg.substr(0, first.size()));
    EXPECT_TRUE(installedOn('D'));
    EXPECT_EQ(kConfig, readFile("E:\\newtek\\programs\\LW.CFG"));
    EXPECT_FALSE(fs::exists("E:\\newtek\\zelvar"));
}

// Z: is the Unix root here and is left alone: that the end mark is never probed is shown by the
// core's own drive-order test, which runs in this build too. Only its absence is checked.
TEST_F(InstallDialog, NewtekOnlyOnNFailsToFindTheHostTree) {
    if (fs::exists("Z:\\newtek")) GTEST_SKIP() << "Z:\\newtek exists on this machine";
    hostTree('N', kConfig);
    const auto before = snapshot();
    for (Action a : {Action::install, Action::uninstall}) {
        const Outcome r = run(a);
        EXPECT_EQ(std::vector<std::string>{install::kNoHostTree}, r.texts);
    }
    EXPECT_EQ(before, snapshot());
}

TEST_F(InstallDialog, FallbackConfigInstallsAndUninstallThenRefuses) {
    fs::create_directories("D:\\newtek\\plugins");
    fs::create_directories("D:\\newtek\\programs");
    writeFile("D:\\newtek\\LW.CFG", kConfig);
    const Outcome installed = run(Action::install);
    EXPECT_EQ((std::vector<std::string>{install::kProgramsConfigMissing, install::kInstalled}), installed.texts);
    const std::string cfg = readFile("D:\\newtek\\LW.CFG");
    EXPECT_EQ(kConfig + "\r\nPlugin ", cfg.substr(0, kConfig.size() + 9));
    EXPECT_NE(std::string::npos, cfg.find("ZELVAR_Motion D:\\newtek\\plugins\\zelvar.p ZELVAR_Motion\r\n"));
    EXPECT_TRUE(installedOn('D'));

    const auto before = snapshot();
    const Outcome refused = run(Action::uninstall);
    EXPECT_EQ(std::vector<std::string>{install::kUninstallConfigMissing}, refused.texts);
    EXPECT_EQ(before, snapshot());
}

TEST_F(InstallDialog, InstallThenUninstallLeavesTheTreeAndOtherLinesAsTheyWere) {
    std::string config = kConfig;
    for (int i = 0; i < 300; ++i) config += "Plugin Class" + std::to_string(i) + " N d:\\p" + std::to_string(i) + ".p N\r\n";
    hostTree('D', config);
    writeFile("D:\\newtek\\zelvar\\objects\\mine.lwo", "the user's own object");
    writeFile("D:\\newtek\\zelvar\\mine.lws", "the user's own scene");
    const auto before = snapshot();

    EXPECT_EQ(std::vector<std::string>{install::kInstalled}, run(Action::install).texts);
    EXPECT_TRUE(installedOn('D'));
    // A second install appends nothing.
    const std::string once = readFile("D:\\newtek\\programs\\LW.CFG");
    EXPECT_EQ(std::vector<std::string>{install::kInstalled}, run(Action::install).texts);
    EXPECT_EQ(once, readFile("D:\\newtek\\programs\\LW.CFG"));

    EXPECT_EQ(std::vector<std::string>{install::kUninstalled}, run(Action::uninstall).texts);
    auto after = snapshot();
    // The line end written ahead of the server lines stays.
    EXPECT_EQ(config + "\r\n", after["D:\\newtek\\programs\\LW.CFG"]);
    after["D:\\newtek\\programs\\LW.CFG"] = config;
    EXPECT_EQ(before, after);
}

TEST_F(InstallDialog, CancelOrClosingChangesNothing) {
    hostTree('D', kConfig);
    EXPECT_EQ(std::vector<std::string>{install::kInstalled}, run(Action::install).texts);
    const auto before = snapshot();
    for (Action a : {Action::cancelInstall, Action::cancelUninstall, Action::closeBySystemMenu}) {
        const Outcome r = run(a);
        EXPECT_TRUE(r.texts.empty()) << static_cast<int>(a);
        EXPECT_EQ(before, snapshot()) << static_cast<int>(a);
    }
}

}  // namespace
