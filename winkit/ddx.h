// Dialog data exchange and validation: one call per control in DoDataExchange. Showing
// (save = FALSE) writes the variables into the controls; saving reads and checks them, and a
// failure shows its message, puts the focus on the control read last (selecting an edit's
// text) and stops the exchange.
#pragma once

#include "winkit/wnd.h"

#include <cstdint>
#include <string>

class CDialog;

// Thrown by Fail to stop an exchange; caught by CDialog::UpdateData.
struct DataExchangeFailure {};

class CDataExchange {
public:
    CDataExchange(CDialog *dialog, BOOL save) : m_pDlgWnd(dialog), m_bSaveAndValidate(save) {}

    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    [[noreturn]] void Fail();

    CDialog *m_pDlgWnd;
    BOOL m_bSaveAndValidate;

private:
    HWND m_lastControl = nullptr;
    bool m_lastIsEdit = false;
};

void DDX_Control(CDataExchange *dx, int id, CWnd &control);
void DDX_Text(CDataExchange *dx, int id, int32_t &value);
void DDX_Text(CDataExchange *dx, int id, uint32_t &value);
// Read as a signed integer and kept to its low 16 bits.
void DDX_Text(CDataExchange *dx, int id, uint16_t &value);
void DDX_Text(CDataExchange *dx, int id, double &value);
void DDX_Text(CDataExchange *dx, int id, std::string &value);
void DDX_Check(CDataExchange *dx, int id, int &value);
// value: index of the checked button of the group that starts at id, -1 when none is.
void DDX_Radio(CDataExchange *dx, int id, int &value);

// Range checks, made only when saving; the bounds appear in the message.
void DDV_MinMaxUInt(CDataExchange *dx, uint32_t value, uint32_t minimum, uint32_t maximum);
void DDV_MinMaxInt(CDataExchange *dx, int32_t value, int32_t minimum, int32_t maximum);
