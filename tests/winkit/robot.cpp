/*
 * Drives dialogs of the test's own process from outside their code, mostly by window messages, and
 * reads back what they show. A test first finds a window by its caption, then types, clicks or
 * presses keys, and polls with waitUntil for the effect. Clicks and keys are posted and return at
 * once, while text is set and read by sent messages that wait for the window's answer. Pictures
 * are copied from the window's device context, written as BMP and handed to an external converter.
 */
#include "tests/winkit/robot.h"

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace robot {

// Carries the question and the answer through the LPARAM of EnumWindows. It can live on the
// caller's stack because the enumeration ends before EnumWindows returns.
struct Search {
    const char *caption;
    HWND other;
    HWND found;
};

static BOOL CALLBACK findDialog(HWND wnd, LPARAM l) {
    auto *s = reinterpret_cast<Search *>(l);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(wnd, &pid);
    // TRUE continues the enumeration. Windows of other processes are passed over, so a dialog with
    // the same caption elsewhere cannot be picked up.
    if (pid != ::GetCurrentProcessId() || wnd == s->other || !::IsWindowVisible(wnd)) return TRUE;
    char cls[32] = {}, caption[256] = {};
    ::GetClassNameA(wnd, cls, sizeof cls);
    ::GetWindowTextA(wnd, caption, sizeof caption);
    // "#32770" is the system's window class for dialogs, message boxes included, so one search
    // serves both.
    if (std::string(cls) == "#32770" && std::string(caption) == s->caption) {
        s->found = wnd;
        return FALSE;
    }
    return TRUE;
}

// Gives nullptr when the time runs out. `other` is a window to skip, which lets a caller wait for
// a second dialog with the same caption as one already open.
HWND waitForDialog(const char *caption, HWND other, int timeoutMs) {
    Search s{caption, other, nullptr};
    waitUntil(
        [&] {
            ::EnumWindows(findDialog, reinterpret_cast<LPARAM>(&s));
            return s.found != nullptr;
        },
        timeoutMs);
    // Other programs' windows may be on the same spot: ours go on top so that they get painted.
    if (s.found) ::SetForegroundWindow(s.found);
    return s.found;
}

bool messageBoxAppears(const char *title, int timeoutMs) { return waitForDialog(title, nullptr, timeoutMs) != nullptr; }

// An empty result means either that no box came or that its text stayed empty for a second; in the
// second case the box is still closed.
std::string takeMessageBox(const char *title, int timeoutMs) {
    HWND box = waitForDialog(title, nullptr, timeoutMs);
    if (!box) return "";
    // The text's control appears with the box; give it a moment to be filled.
    std::string message;
    waitUntil(
        [&] {
            // 0xFFFF is the identifier of the text control in a system message box.
            message = text(box, 0xFFFF);
            return !message.empty();
        },
        1000);
    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    // Until the box is gone, a search for the next one with the same title could find this one
    // again.
    waitUntil([&] { return !::IsWindow(box); });
    return message;
}

void setText(HWND dialog, int id, const char *value) {
    ::SendMessageA(::GetDlgItem(dialog, id), WM_SETTEXT, 0, LPARAM(value));
}

std::string windowText(HWND wnd) {
    // Longer text is cut to 1023 characters. If the window does not answer, the zeroed buffer
    // gives an empty string.
    char buffer[1024] = {};
    ::SendMessageA(wnd, WM_GETTEXT, sizeof buffer, LPARAM(buffer));
    return buffer;
}

std::string text(HWND dialog, int id) { return windowText(::GetDlgItem(dialog, id)); }

// Posted, not sent: a click that opens a modal dialog would otherwise hold the caller until that
// dialog closes.
void click(HWND control) { ::PostMessageA(control, BM_CLICK, 0, 0); }

void click(HWND dialog, int id) { click(::GetDlgItem(dialog, id)); }

// GetFocus sees only the calling thread's windows, so the thread that owns the dialog is asked
// instead.
HWND focusOf(HWND dialog) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(dialog, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

// Keys go to the focused control, as from a real keyboard, or to the dialog if nothing has the
// focus. The top two bits of the key-up message say that the key was down and is now being
// released.
void press(HWND dialog, UINT key) {
    waitForKeyboard(dialog);
    HWND target = focusOf(dialog);
    if (!target) target = dialog;
    ::PostMessageA(target, WM_KEYDOWN, key, 1);
    ::PostMessageA(target, WM_KEYUP, key, 1 | (3u << 30));
}

std::pair<int, int> selection(HWND edit) {
    DWORD start = 0, end = 0;
    ::SendMessageA(edit, EM_GETSEL, WPARAM(&start), LPARAM(&end));
    return {int(start), int(end)};
}

// Client coordinates. A point outside the visible area yields CLR_INVALID instead of a colour.
COLORREF pixel(HWND wnd, int x, int y) {
    HDC dc = ::GetDC(wnd);
    COLORREF c = ::GetPixel(dc, x, y);
    ::ReleaseDC(wnd, dc);
    return c;
}

static bool writeBmp(const std::string &path, int w, int h, const uint32_t *pixels) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // BMP rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes, rounded up to
    // 16.
    int row = (w * 3 + 3) & ~3;
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + DWORD(row * h);
    ih.biSize = sizeof ih;
    ih.biWidth = w;
    ih.biHeight = h;  // bottom-up
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    std::fwrite(&fh, sizeof fh, 1, f);
    std::fwrite(&ih, sizeof ih, 1, f);
    std::vector<unsigned char> line(std::size_t(row), 0);
    // The pixels come top row first and the file wants the bottom row first. The padding bytes
    // stay zero from the vector's construction.
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            uint32_t p = pixels[y * w + x];
            // The file stores blue first: 0x112233 is written as 33 22 11.
            line[std::size_t(x * 3)] = p & 0xFF;
            line[std::size_t(x * 3 + 1)] = (p >> 8) & 0xFF;
            line[std::size_t(x * 3 + 2)] = (p >> 16) & 0xFF;
        }
        std::fwrite(line.data(), line.size(), 1, f);
    }
    return std::fclose(f) == 0;
}

// Takes the whole window, frame and title included. The pixels stay empty if the bitmap cannot be
// created, which callers have to check.
Picture capture(HWND wnd) {
    Picture picture;
    RECT r;
    ::GetWindowRect(wnd, &r);
    picture.width = r.right - r.left;
    picture.height = r.bottom - r.top;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = picture.width;
    bi.bmiHeader.biHeight = -picture.height;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HDC windowDc = ::GetWindowDC(wnd);
    HBITMAP bitmap = ::CreateDIBSection(windowDc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = ::CreateCompatibleDC(windowDc);
    // The old bitmap is kept to be selected back, because one still selected into a DC cannot be
    // deleted.
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, picture.width, picture.height, windowDc, 0, 0, SRCCOPY);
    ::GdiFlush();
    if (bits) {
        // Read only after GdiFlush, since GDI may still hold the copy in its batch.
        const auto *words = static_cast<const uint32_t *>(bits);
        picture.pixels.assign(words, words + std::size_t(picture.width) * std::size_t(picture.height));
        // The top byte carries no colour; clearing it lets pixels be compared as plain numbers.
        for (auto &p : picture.pixels) p &= 0x00FFFFFFu;
    }
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::DeleteObject(bitmap);
    ::ReleaseDC(wnd, windowDc);
    return picture;
}

// Returns the PNG's path, or an empty string if there is none. Without the environment variable no
// picture is taken, so tests may call this unconditionally.
std::string screenshot(HWND wnd, const std::string &name) {
    const char *bin = std::getenv("ZELVAR_BIN");
    if (!bin) return "";
    std::string dir = std::string(bin) + "/../screens";
    ::CreateDirectoryA(dir.c_str(), nullptr);
    Picture picture = capture(wnd);
    if (picture.pixels.empty()) return "";
    std::string bmp = dir + "/" + name + ".bmp";
    if (!writeBmp(bmp, picture.width, picture.height, picture.pixels.data())) return "";
    // Wine starts a Unix program named by its Unix path; the paths given to it are Unix ones.
    std::string png = dir + "/" + name + ".png";
    ::DeleteFileA(png.c_str());  // an old picture would pass for the new one
    // Kept in a std::string because CreateProcess wants a buffer it may write to.
    std::string command = "/usr/bin/convert " + bmp + " " + png;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "screenshot: cannot start %s (error %lu); %s kept\n", command.c_str(), ::GetLastError(),
                     bmp.c_str());
        return "";
    }
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    // Under Wine a Unix program's handle may be signalled at once: wait for the picture itself.
    DWORD lastSize = 0;
    bool done = waitUntil(
        [&] {
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (!::GetFileAttributesExA(png.c_str(), GetFileExInfoStandard, &data)) return false;
            // Two polls in a row must see the same nonzero size; a file still growing, or just
            // created, does not count as finished.
            bool steady = data.nFileSizeLow != 0 && data.nFileSizeLow == lastSize;
            lastSize = data.nFileSizeLow;
            return steady;
        },
        20000);
    if (!done) {
        std::fprintf(stderr, "screenshot: %s made no %s; %s kept\n", command.c_str(), png.c_str(), bmp.c_str());
        return "";
    }
    ::DeleteFileA(bmp.c_str());
    return png;
}

}  // namespace robot
