/*
 * Shows how much of a file has been read and lets the user stop the read. OnInitDialog zeroes the
 * counters and binds the controls, so open has to succeed before setPath or step can show
 * anything. Each step adds to done, has OnPaint redraw the bar at once, then dispatches waiting
 * messages; OnCancel may run among these and set aborted, which step returns.
 */
#include "playback/panels/reading_progress.h"

#include "playback/panels/resource_ids.h"
#include "playback/qmf_reader.h"
#include "winkit/ddx.h"

namespace quandra {

ReadingProgressDialog::ReadingProgressDialog(uint32_t total, CWnd *parent)
    : CDialog(UINT(IDD_READING_PROGRESS), parent), total(total) {}

bool ReadingProgressDialog::open() { return Create() != FALSE; }

BOOL ReadingProgressDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    done = 0;
    aborted = 0;
    label.SubclassDlgItem(IDC_PROGRESS_LABEL, this);
    bar.SubclassDlgItem(IDC_PROGRESS_BAR, this);
    abortButton.SubclassDlgItem(IDCANCEL, this);
    return TRUE;
}

void ReadingProgressDialog::DoDataExchange(CDataExchange *dx) { DDX_Text(dx, IDC_PROGRESS_LABEL, text); }

int ReadingProgressDialog::labelCharacters() {
    if (!label.m_hWnd) return 0;
    CClientDC dc(label.m_hWnd);
    if (!dc.GetSafeHdc()) return 0;
    TEXTMETRICA metrics;
    if (!dc.GetTextMetrics(&metrics) || metrics.tmAveCharWidth <= 0) return 0;
    RECT client;
    label.GetClientRect(&client);
    return (client.right - client.left - 4) / metrics.tmAveCharWidth;
}

void ReadingProgressDialog::setPath(const char *path) {
    // A label that cannot be measured gives n = -7 here, and shortenPath, which cuts only when n
    // is above 6, then returns the whole path.
    std::string shown = shortenPath(path ? path : "", labelCharacters() - 7);
    text = "Reading '" + shown + "'...";
    UpdateData(FALSE);
}

int ReadingProgressDialog::step(uint32_t amount) {
    done += amount;
    // Sent, not posted, so OnPaint has finished before the read goes on. The loop below tests
    // m_hWnd on each pass because a dispatched message may close the window, and a null handle
    // would make PeekMessageA take messages for the whole thread.
    SendMessage(WM_PAINT);
    // Only this dialog's messages (its controls' included): the panel and host wait for the read.
    MSG msg;
    while (m_hWnd && ::PeekMessageA(&msg, m_hWnd, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
    return aborted;
}

void ReadingProgressDialog::OnCancel() {
    aborted = 1;
    CDialog::OnCancel();
}

void ReadingProgressDialog::OnPaint() {
    CPaintDC paint(m_hWnd);
    COLORREF trough = paint.GetBkColor();
    if (!bar.m_hWnd) return;
    RECT r;
    bar.GetClientRect(&r);
    ::InflateRect(&r, -1, -1);
    // Total 0 (no size known) gives no bar; the reading goes on.
    if (total == 0) return;
    // With a bar 200 pixels wide, a total of 1000 and 250 done, x is 50.
    double x = double(r.right - r.left) / double(total) * double(done);
    CClientDC dc(bar.m_hWnd);
    if (x > 0) dc.FillSolidRect({r.left, r.top, r.left + LONG(x), r.bottom}, RGB(0, 128, 128));
    // Once the bar is a pixel wide the trough is left alone.
    if (x < 1) dc.FillSolidRect({r.left + LONG(x) + 1, r.top, r.right, r.bottom}, trough);
}

BOOL ReadingProgressDialog::OnEraseBkgnd(CDC *dc) { return eraseWithBackground(*dc); }
void ReadingProgressDialog::OnNcPaint() { paintPanelFrame(*this, false); }

HBRUSH ReadingProgressDialog::OnCtlColor(CDC *dc, HWND control, UINT ctlColor) {
    if (HBRUSH brush = progressControlColour(*dc, control, brushes_)) return brush;
    return CDialog::OnCtlColor(dc, control, ctlColor);
}

}  // namespace quandra
