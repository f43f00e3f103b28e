// The playback module's window system on Win32: its application object, the two message-loop
// exports, the reading-progress dialog and message boxes for the reader and the library.
#include "playback/panels/reading_progress.h"
#include "playback/seam.h"
#include "playback/strings.h"
#include "winkit/app.h"

#include <memory>

namespace quandra {

namespace {

class QuandrelApp : public CWinApp {
public:
    QuandrelApp() : CWinApp(applicationTitle) {}
    BOOL InitInstance() override {
        SetDialogBkColor(RGB(192, 192, 192), RGB(0, 0, 0));
        return TRUE;
    }
};

// Being a global, it is constructed by the DLL's run-time start-up before the body of DllMain
// hands it the instance.
QuandrelApp theApp;

class Win32Seam : public WindowSeam {
public:
    void showMessage(const char *text) override { AfxMessageBox(text, MB_OK); }

    // The unique_ptr owns the dialog until release, so a failed open or an exception from setPath
    // frees it and the caller just gets null. A non-null result belongs to the caller until
    // closeReadingProgress.
    void *openReadingProgress(void *parent, uint32_t total, const char *path) override {
        try {
            auto dialog = std::make_unique<ReadingProgressDialog>(total, static_cast<CWnd *>(parent));
            if (!dialog->open()) return nullptr;
            dialog->setPath(path);
            return dialog.release();
        } catch (...) {
            return nullptr;
        }
    }

    bool stepReadingProgress(void *dialog, uint32_t amount) override {
        return static_cast<ReadingProgressDialog *>(dialog)->step(amount) != 0;
    }

    // Destroys the window while its object still exists to receive the closing messages. The
    // pointer must not be used afterwards.
    void closeReadingProgress(void *dialog) override {
        auto *progress = static_cast<ReadingProgressDialog *>(dialog);
        progress->DestroyWindow();
        delete progress;
    }

    void *wrapHostWindow(void *hostWindow) override {
        if (!hostWindow) return nullptr;
        auto wrapper = std::make_unique<CWnd>();
        if (!wrapper->Attach(static_cast<HWND>(hostWindow))) return nullptr;
        return wrapper.release();
    }

    // Detach has to come before delete, so that the wrapper no longer holds the host's handle when
    // it is destroyed. Null, which wrapHostWindow returns on failure, is accepted.
    void unwrapHostWindow(void *wrapper) override {
        auto *wnd = static_cast<CWnd *>(wrapper);
        if (!wnd) return;
        wnd->Detach();
        delete wnd;
    }

    void writeConsole(const char *text, size_t length) override {
        HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
        // GetStdHandle gives null when the process has no such handle and INVALID_HANDLE_VALUE
        // when the call fails; the text is dropped in both cases.
        if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
        DWORD written = 0;
        ::WriteFile(out, text, DWORD(length), &written, nullptr);
    }
};

}  // namespace

WindowSeam &platformSeam() {
    // Constructed on the first call; later calls return the same object.
    static Win32Seam seam;
    return seam;
}

}  // namespace quandra

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    // Thread notifications need no work and fall through to TRUE.
    if (reason == DLL_PROCESS_ATTACH)
        quandra::theApp.attachModule(instance);
    else if (reason == DLL_PROCESS_DETACH)
        quandra::theApp.detachModule();
    return TRUE;
}

// Exported undecorated through the module definition file.
BOOL WINAPI FilterDllMsg(LPMSG msg) { return winkit::filterMessage(quandra::theApp, msg); }
void WINAPI ProcessDllIdle() { winkit::processIdle(quandra::theApp); }
}
