// Dialog data exchange: moving values between controls and members, with validation.
//
// In the save direction the exchange stops at the first failure: the members of the
// steps before it have their new values, that member and all after it keep their old
// ones, the focus moves to the failing control, a message box (OK, warning icon) gives
// the platform's text, and UpdateData returns FALSE. While an exchange runs, the
// dialog's controls send no change notifications (EN_CHANGE).
//
// The texts (code page 949, shown as they are):
//   not an unsigned decimal number, empty included: "양의 정수를 입력하십시오."
//   outside min..max:                             "%1와(과) %2 사이의 정수를 입력하십시오."
//   more than n bytes of text:                     "%1 이하의 문자를 입력하십시오."
#pragma once

#include "platform/mfc/Wnd.h"

#include <functional>

class CDataExchange
{
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    int m_idLastControl = 0;

    // Remembers the control for focus on failure; returns its window (null if none).
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    // Shows nothing; ends the exchange as failed (unwinds to UpdateData).
    [[noreturn]] void Fail();

    // Saving: puts back the member of the current step (DDX_ then its DDV_) when the
    // step fails, so that the failing member keeps its old value.
    std::function<void()> m_undoStep;
};

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
// Unsigned, formatted and parsed with "%u".
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
// Index of the checked button in the radio group that starts at nIDC, -1 when none.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// Load direction: limits the edit to nChars bytes of CP949 text (20 Latin letters or 10
// Hangul syllables for 20). Save direction: fails with the length text when longer.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
