// Dialogs from the module's templates, modal or modeless, with data exchange.
#pragma once

#include "winkit/wnd.h"

class CDataExchange;

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd *parent = nullptr);
    explicit CDialog(const char *templateName, CWnd *parent = nullptr);
    ~CDialog() override;

    // Runs the dialog modally over the parent; the result given to EndDialog, or -1 when the
    // dialog could not be created.
    virtual INT_PTR DoModal();
    // Creates the dialog modeless; FALSE when it could not be created.
    BOOL Create(CWnd *parent = nullptr);
    void EndDialog(int result);
    // Exchanges every field through DoDataExchange: save = TRUE reads the controls into the
    // variables and validates them. FALSE when a field failed (its message was shown).
    BOOL UpdateData(BOOL save = TRUE);
    void NextDlgCtrl() { SendMessage(WM_NEXTDLGCTL, 0, FALSE); }
    BOOL PreTranslateMessage(MSG *msg) override;
    BOOL isModal() const { return m_bModal; }

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange *dx);

    BOOL OnCommand(WPARAM w, LPARAM l) override;
    HBRUSH OnCtlColor(CDC *dc, HWND control, UINT ctlColor) override;

    CWnd *m_pParentWnd;

private:
    static INT_PTR CALLBACK StaticDialogProc(HWND wnd, UINT msg, WPARAM w, LPARAM l);
    const char *templateResource() const;

    UINT m_nIDTemplate = 0;
    const char *m_lpszTemplateName = nullptr;
    BOOL m_bModal = FALSE;
};
