// The dialog's handlers; the passes themselves are the portable installer core.
#include "install/install_dlg.h"

#include "install/crt_files.h"
#include "install/installer.h"
#include "install/resource.h"
#include "winkit/app.h"
#include "winkit/ddx.h"

#include <new>
#include <string>

// Lets the user choose install or uninstall and, on OK, runs that pass before the dialog closes.
// runPass joins the dialog to the installer core: it supplies the file access, the running
// program's path and a callback that shows the core's messages as boxes. Cancel runs no pass.
CInstallDlg::CInstallDlg(CWnd *parent)
    : CDialog(IDD_INSTALL_DIALOG, parent),
      m_hIcon(::LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME))),
      m_radio(0) {}

BOOL CInstallDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CenterWindow();
    return TRUE;
}

void CInstallDlg::DoDataExchange(CDataExchange *dx) {
    CDialog::DoDataExchange(dx);
    // Index 0 is the button at IDC_INSTALL, so the initial m_radio of 0 preselects install.
    DDX_Radio(dx, IDC_INSTALL, m_radio);
}

BOOL CInstallDlg::OnCommand(WPARAM w, LPARAM l) {
    switch (LOWORD(w)) {
        case IDC_INSTALL:
        case IDC_UNINSTALL: return TRUE;  // automatic radio buttons check themselves
        default: return CDialog::OnCommand(w, l);
    }
}

LRESULT CInstallDlg::WindowProc(UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_QUERYDRAGICON) return reinterpret_cast<LRESULT>(m_hIcon);
    return CDialog::WindowProc(msg, w, l);
}

void CInstallDlg::runPass(bool install) {
    char program[install::maxPath] = {};
    ::GetModuleFileNameA(nullptr, program, sizeof program);
    install::CrtFiles files;
    // Plain boxes owned by the dialog: one OK button, no icon.
    const install::InstallerSetup setup{
        files, [this](const std::string &text) { MessageBox(text.c_str(), nullptr, MB_OK); }, program};
    // runUninstall handles bad_alloc itself only while it reads and edits the config; one thrown
    // elsewhere in either pass ends here.
    try {
        if (install)
            install::runInstall(setup);
        else
            install::runUninstall(setup);
    } catch (const std::bad_alloc &) {
        MessageBox(install::memoryError, nullptr, MB_OK);
    }
}

void CInstallDlg::OnOK() {
    // Runs before CDialog::OnOK so the message boxes still have their owner window. Any state but
    // a checked install button means uninstall.
    runPass(::IsDlgButtonChecked(m_hWnd, IDC_INSTALL) == BST_CHECKED);
    CDialog::OnOK();
}

// Closes at once; nothing has been changed.
void CInstallDlg::OnCancel() { CDialog::OnCancel(); }
