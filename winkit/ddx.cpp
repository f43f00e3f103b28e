/*
 * Moves values between dialog controls and variables, in the direction set by m_bSaveAndValidate.
 * The transfer functions fetch their control through CDataExchange, which remembers it as the one
 * to blame for a failure. The range checks take only a value, so each must directly follow the
 * transfer of its own field, or the focus lands on another control. Failures leave by exception,
 * and fields transferred earlier keep their new values.
 */
#include "winkit/ddx.h"

#include "winkit/app.h"
#include "winkit/ddxtext.h"
#include "winkit/dialog.h"

HWND CDataExchange::PrepareCtrl(int id) {
    HWND control = m_pDlgWnd->GetDlgItem(id);
    m_lastControl = control;
    m_lastIsEdit = false;
    return control;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
    HWND control = PrepareCtrl(id);
    // Set after PrepareCtrl, which clears the flag.
    m_lastIsEdit = true;
    return control;
}

void CDataExchange::Fail() {
    if (m_bSaveAndValidate && m_lastControl) {
        ::SetFocus(m_lastControl);
        // Selects the whole text, so that typing replaces the rejected entry.
        if (m_lastIsEdit) ::SendMessageA(m_lastControl, EM_SETSEL, 0, -1);
    }
    throw DataExchangeFailure{};
}

static std::string fieldText(HWND control) {
    char text[winkit::fieldChars + 1] = {};
    ::GetWindowTextA(control, text, sizeof text);
    return text;
}

// Does not return, since Fail throws; exchangeNumber relies on this when it dereferences the
// parsed value. The message comes first so that the focus is set after the box has closed.
static void failWith(CDataExchange *dx, const char *message, UINT type) {
    dx->m_pDlgWnd->MessageBox(message, nullptr, type);
    dx->Fail();
}

template <typename T, typename Parse, typename Format>
static void exchangeNumber(CDataExchange *dx, int id, T &value, Parse parse, Format format, const char *message) {
    HWND control = dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        ::SetWindowTextA(control, format(value).c_str());
        return;
    }
    auto parsed = parse(fieldText(control));
    if (!parsed) failWith(dx, message, MB_OK);
    // Reached only after a successful parse, so bad input leaves the variable unchanged. For
    // uint16_t the conversion wraps: 65537 becomes 1.
    value = T(*parsed);
}

void DDX_Control(CDataExchange *dx, int id, CWnd &control) {
    // An exchange can run many times, but a control is subclassed only while it has no window yet.
    if (!control.m_hWnd) control.SubclassWindow(dx->PrepareCtrl(id));
}

void DDX_Text(CDataExchange *dx, int id, int32_t &value) {
    exchangeNumber(dx, id, value, winkit::parseInteger, winkit::formatInteger, winkit::parseIntMessage);
}

void DDX_Text(CDataExchange *dx, int id, uint32_t &value) {
    exchangeNumber(dx, id, value, winkit::parseUnsigned, winkit::formatUnsigned, winkit::parseIntMessage);
}

void DDX_Text(CDataExchange *dx, int id, uint16_t &value) {
    exchangeNumber(
        dx, id, value, [](std::string_view t) { return winkit::parseInteger(t); },
        [](uint16_t v) { return winkit::formatInteger(v); }, winkit::parseIntMessage);
}

void DDX_Text(CDataExchange *dx, int id, double &value) {
    exchangeNumber(dx, id, value, winkit::parseReal, winkit::formatReal, winkit::parseRealMessage);
}

void DDX_Text(CDataExchange *dx, int id, std::string &value) {
    HWND control = dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        ::SetWindowTextA(control, value.c_str());
        return;
    }
    int length = ::GetWindowTextLengthA(control);
    std::string text(std::size_t(length) + 1, '\0');
    int got = ::GetWindowTextA(control, text.data(), length + 1);
    // Drops the terminator's slot and any excess, as the reported length may exceed the text
    // actually copied.
    text.resize(std::size_t(got < 0 ? 0 : got));
    value = std::move(text);
}

void DDX_Check(CDataExchange *dx, int id, int &value) {
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = int(::SendMessageA(control, BM_GETCHECK, 0, 0));
    else
        ::SendMessageA(control, BM_SETCHECK, WPARAM(value), 0);
}

static bool isRadioButton(HWND control) {
    return (::SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0;
}

void DDX_Radio(CDataExchange *dx, int id, int &value) {
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) value = -1;
    int index = 0;
    // The group runs from the first button up to the next control that starts a group.
    while (control) {
        if (isRadioButton(control)) {
            if (dx->m_bSaveAndValidate) {
                // If several buttons are checked, the last one wins.
                if (::SendMessageA(control, BM_GETCHECK, 0, 0) != BST_UNCHECKED) value = index;
            } else {
                ::SendMessageA(control, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
            }
            // Only radio buttons count, so a label between them does not shift the index.
            ++index;
        }
        control = ::GetWindow(control, GW_HWNDNEXT);
        // Tested on the next control, so the WS_GROUP style of the first button does not end its
        // own group.
        if (control && (::GetWindowLongA(control, GWL_STYLE) & WS_GROUP)) break;
    }
}

static void rangeFailure(CDataExchange *dx, const std::string &low, const std::string &high) {
    std::string message = winkit::formatMessage2(winkit::rangeMessage, low, high);
    failWith(dx, message.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

void DDV_MinMaxUInt(CDataExchange *dx, uint32_t value, uint32_t minimum, uint32_t maximum) {
    // Both bounds are allowed: for 1 to 10, 1 and 10 pass while 0 and 11 fail.
    if (!dx->m_bSaveAndValidate || (value >= minimum && value <= maximum)) return;
    rangeFailure(dx, winkit::formatUnsigned(minimum), winkit::formatUnsigned(maximum));
}

void DDV_MinMaxInt(CDataExchange *dx, int32_t value, int32_t minimum, int32_t maximum) {
    if (!dx->m_bSaveAndValidate || (value >= minimum && value <= maximum)) return;
    rangeFailure(dx, winkit::formatInteger(minimum), winkit::formatInteger(maximum));
}
