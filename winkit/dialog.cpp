/*
 * Runs dialogs built from templates and ties each window to its C++ object. Creation passes the
 * object pointer to the dialog procedure, which subclasses the window on WM_INITDIALOG and then
 * calls OnInitDialog to fill the controls. Later commands arrive through the window class's
 * dispatch at OnCommand; OK reads the controls back through UpdateData before closing. The modal
 * flag is set before creation because messages arrive while the window is being made.
 */
#include "winkit/dialog.h"

#include "winkit/app.h"
#include "winkit/ddx.h"
#include "winkit/gdi.h"

CDialog::CDialog(UINT templateId, CWnd *parent) : m_pParentWnd(parent), m_nIDTemplate(templateId) {}
CDialog::CDialog(const char *templateName, CWnd *parent) : m_pParentWnd(parent), m_lpszTemplateName(templateName) {}

CDialog::~CDialog() {
    // Destroying the window here, while the object still exists, lets WM_NCDESTROY clear m_hWnd
    // before the base destructor runs. Overrides in derived classes are already out of reach at
    // this point.
    if (m_hWnd && !m_bModal) DestroyWindow();
}

const char *CDialog::templateResource() const {
    // The name wins when there is one; otherwise the number travels in the pointer argument and
    // must not be read as a string.
    return m_lpszTemplateName ? m_lpszTemplateName : MAKEINTRESOURCEA(m_nIDTemplate);
}

INT_PTR CDialog::DoModal() {
    m_bModal = TRUE;
    HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    INT_PTR result = ::DialogBoxParamA(AfxGetResourceHandle(), templateResource(), parent, &CDialog::StaticDialogProc,
                                       reinterpret_cast<LPARAM>(this));
    m_bModal = FALSE;
    return result;
}

BOOL CDialog::Create(CWnd *parent) {
    if (parent) m_pParentWnd = parent;
    m_bModal = FALSE;
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    HWND wnd = ::CreateDialogParamA(AfxGetResourceHandle(), templateResource(), owner, &CDialog::StaticDialogProc,
                                    reinterpret_cast<LPARAM>(this));
    return wnd != nullptr;
}

// Only WM_INITDIALOG is answered here: it subclasses the window, so every later message
// reaches the object through the trampoline first and comes back here (FALSE) for the
// system's dialog handling.
INT_PTR CALLBACK CDialog::StaticDialogProc(HWND wnd, UINT msg, WPARAM, LPARAM l) {
    if (msg != WM_INITDIALOG) return FALSE;
    auto *self = reinterpret_cast<CDialog *>(l);
    if (!self->SubclassWindow(wnd)) return TRUE;
    // An exception must not unwind into the system's dialog code. If OnInitDialog throws, the
    // dialog stays open, and TRUE leaves the initial focus to the system.
    try {
        return self->OnInitDialog();
    } catch (...) {
        return TRUE;
    }
}

void CDialog::EndDialog(int result) {
    if (!m_hWnd) return;
    if (!m_bModal) ShowWindow(SW_HIDE);
    ::EndDialog(m_hWnd, result);
}

BOOL CDialog::UpdateData(BOOL save) {
    CDataExchange dx(this, save);
    try {
        DoDataExchange(&dx);
    } catch (const DataExchangeFailure &) {
        return FALSE;
    }
    return TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG *msg) {
    // A modal dialog has the system's own message loop, which handles its keys already.
    if (m_bModal || !m_hWnd) return FALSE;
    if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
    // IsDialogMessageA dispatches what it accepts, so after TRUE the message must not be
    // dispatched again.
    return ::IsDialogMessageA(m_hWnd, msg);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // A failed field leaves the dialog open for correction.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange *) {}

BOOL CDialog::OnCommand(WPARAM w, LPARAM l) {
    // Clicks, Enter and Escape all come as BN_CLICKED (0); edits' notifications are not commands.
    if (HIWORD(w) != BN_CLICKED) return CWnd::OnCommand(w, l);
    switch (LOWORD(w)) {
        case IDOK: OnOK(); return TRUE;
        case IDCANCEL: OnCancel(); return TRUE;
        default: return CWnd::OnCommand(w, l);
    }
}

// A read-only or disabled edit asks for its colours with WM_CTLCOLORSTATIC, like a label, so the
// window class has to tell them apart. If the name cannot be read, the buffer stays empty and the
// answer is false.
static bool isEditControl(HWND control) {
    char cls[16] = {};
    ::GetClassNameA(control, cls, sizeof cls);
    return lstrcmpiA(cls, "Edit") == 0;
}

// The application's dialog colours, when it set any, for the dialog, its labels and buttons.
HBRUSH CDialog::OnCtlColor(CDC *dc, HWND control, UINT ctlColor) {
    CWinApp *app = AfxGetApp();
    HBRUSH brush = app ? app->dialogBrush() : nullptr;
    bool plain = ctlColor == CTLCOLOR_DLG || ctlColor == CTLCOLOR_MSGBOX || ctlColor == CTLCOLOR_BTN ||
        (ctlColor == CTLCOLOR_STATIC && !isEditControl(control));
    if (brush && plain) {
        dc->SetTextColor(app->dialogTextColor());
        dc->SetBkColor(app->dialogBackColor());
        return brush;
    }
    return CWnd::OnCtlColor(dc, control, ctlColor);
}
