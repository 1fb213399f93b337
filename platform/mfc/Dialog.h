// CDialog: a modal dialog built from a template in res/.
//
// DoModal creates the dialog widget and one widget per template item, lays them out in
// dialog units converted through the dialog font's metrics (average character width / 4
// horizontally, character height / 8 vertically), calls OnInitDialog, and runs Qt's
// modal loop until EndDialog. Enter presses the default push button (or the push button
// that has the focus), Escape and the close box send IDCANCEL, as on Windows. When the
// loop ends, every bound control is unsubclassed and the widgets are destroyed; the
// CDialog object and its members live on.
#pragma once

#include "platform/mfc/Wnd.h"

class CDialog : public CWnd
{
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    virtual INT_PTR DoModal();
    // Runs the exchange in the load direction and returns TRUE (focus to the first tab stop).
    virtual BOOL OnInitDialog();
    void EndDialog(int nResult);

    UINT GetTemplateId() const { return m_nIDTemplate; }

protected:
    virtual void OnOK();     // UpdateData(TRUE); on success EndDialog(IDOK)
    virtual void OnCancel(); // EndDialog(IDCANCEL)
    // WM_INITDIALOG runs OnInitDialog; the rest as in CWnd.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    afx_msg void OnOKCommand() { OnOK(); }
    afx_msg void OnCancelCommand() { OnCancel(); }

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

    DECLARE_MESSAGE_MAP()
};
