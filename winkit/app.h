// The application object: one per program or module. Its name titles message boxes; the
// program or module start-up runs InitInstance, a host's message loop reaches
// PreTranslateMessage and OnIdle.
#pragma once

#include "winkit/wnd.h"

#include <string>

class CWinApp {
public:
    // With no name, the program file's name without its extension is used.
    explicit CWinApp(const char *appName = nullptr);
    CWinApp(const CWinApp &) = delete;
    CWinApp &operator=(const CWinApp &) = delete;
    virtual ~CWinApp();

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // Offers a message to the windows of this application, innermost first; TRUE when one
    // handled it and it must not be dispatched.
    virtual BOOL PreTranslateMessage(MSG *msg);
    // Idle work; count is 0 on the first call after the queue emptied. FALSE when there is no more.
    virtual BOOL OnIdle(LONG count);

    void SetDialogBkColor(COLORREF background = RGB(192, 192, 192), COLORREF text = RGB(0, 0, 0));
    // Kept for the programs that ask for it; the system's controls look three-dimensional already.
    BOOL Enable3dControls() { return TRUE; }

    HBRUSH dialogBrush();  // null until SetDialogBkColor
    COLORREF dialogBackColor() const { return m_dialogBack; }
    COLORREF dialogTextColor() const { return m_dialogText; }
    const char *appName() const { return m_appName.c_str(); }

    HINSTANCE m_hInstance = nullptr;
    CWnd *m_pMainWnd = nullptr;

    // Start-up of a program: records the instance, runs InitInstance and, when it succeeds,
    // the message loop; returns the exit code.
    int run(HINSTANCE instance);
    // Start-up and end of a module (from its DllMain).
    void attachModule(HINSTANCE instance);
    void detachModule();

private:
    void takeInstance(HINSTANCE instance);

    std::string m_appName;
    bool m_nameGiven;
    bool m_dialogColours = false;
    COLORREF m_dialogBack = 0;
    COLORREF m_dialogText = 0;
    HBRUSH m_dialogBrush = nullptr;
};

CWinApp *AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
const char *AfxGetAppName();
// A message box owned by the active window, titled with the application's name.
int AfxMessageBox(const char *text, UINT type = MB_OK);

namespace winkit {
// What a host's message loop asks of a module: the pre-translate step (no exception escapes:
// one gives FALSE) and the idle steps with counts 0, 1, 2, ... until one answers FALSE.
BOOL filterMessage(CWinApp &app, MSG *msg);
void processIdle(CWinApp &app);
}  // namespace winkit
