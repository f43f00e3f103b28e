// Program start-up: one application object, whose dialog is the whole program.
#include "install/install_app.h"

#include "install/install_dlg.h"

BOOL CInstallApp::InitInstance() {
    Enable3dControls();
    CInstallDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    // The program ends when the dialog closes, whatever its result.
    return FALSE;
}

static CInstallApp theApp;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return theApp.run(instance); }
