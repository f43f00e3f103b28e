// The installer's one dialog: install or uninstall, then OK or Cancel.
#pragma once

#include "winkit/dialog.h"

class CInstallDlg : public CDialog {
public:
    explicit CInstallDlg(CWnd *parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM w, LPARAM l) override;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override;

private:
    void runPass(bool install);

    HICON m_hIcon;
    int m_radio;  // 0 install, 1 uninstall; exchanged with the group at IDC_INSTALL
};
