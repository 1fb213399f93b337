// CWnd: a window of the system's code over a Qt widget.
//
// Principles of operation
// - A CWnd object exists before and after its window; m_hWnd is set while a window is
//   attached. Dialogs create their windows from templates (CDialog); each control of a
//   template gets a window with a handle, and a CWnd member bound to it with
//   DDX_Control (SubclassDlgItem) receives that control's messages from then on.
// - Every control widget carries its control id, in decimal, as its Qt objectName, and
//   every dialog widget its template id, so tests and automation find them with findChild.
// - Messages arrive through WindowProc, which runs the message map and otherwise the
//   default handling (DefWindowProc).
// - Texts cross into Qt as plain text: no widget interprets markup.
#pragma once

#include "platform/core/Message.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CmdTarget.h"
#include "platform/mfc/Gdi.h"

#include <vector>

class QWidget;
class CMenu;
class CDataExchange;

class CWnd : public CCmdTarget, public CMessageTarget
{
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    static CWnd* FromHandle(HWND hWnd);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Data exchange between the controls and the members (DoDataExchange).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* pDX);

    // Controls by id. GetDlgItem returns the CWnd bound to the control, or a wrapper
    // that the window owns; null when there is no such control.
    CWnd* GetDlgItem(int nID) const;
    void SetDlgItemText(int nID, LPCSTR lpszString);
    int GetDlgItemText(int nID, CString& rString) const;

    void SetWindowText(LPCSTR lpszString);
    void GetWindowText(CString& rString) const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    void SetFocus();
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    BOOL IsIconic() const;
    void GetClientRect(LPRECT lpRect) const;
    void Invalidate(BOOL bErase = TRUE);

    // The window's system menu; on Linux it is shown as the window's context menu.
    CMenu* GetSystemMenu(BOOL bRevert);

    // Timers deliver WM_TIMER with the id through the message map, also inside modal loops.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, void* lpfnTimer = nullptr);
    BOOL KillTimer(UINT_PTR nIDEvent);
    // The interval of a running timer in ms, 0 when it does not run (for tests).
    UINT GetTimerElapse(UINT_PTR nIDEvent) const;

    // A context that draws into the window's backing image.
    CDC* GetDC();
    int ReleaseDC(CDC* pDC);

    // Binds this object to the control nID of pParent: its messages come here from now on.
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    // Forgets the window (at the end of a dialog); the widget itself is not destroyed here.
    HWND UnsubclassWindow();

    // The Qt widget behind the window, or null.
    QWidget* GetWidget() const;

protected:
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default handling of the message being handled.
    LRESULT Default();

    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);

    DECLARE_MESSAGE_MAP()

public:
    // Platform internals: the state of the attached window (widget, backing image,
    // timers, child controls). Not for the system's code.
    struct WindowState;
    WindowState* m_pState = nullptr;

private:
    struct CurrentMessage
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    CurrentMessage m_current{};
};

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_SEPARATOR = 0x0800;

class CMenu
{
public:
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
    // By command only. Returns the previous state (MF_CHECKED or MF_UNCHECKED), or
    // (UINT)-1 when no item has that id.
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);

    struct Item
    {
        UINT flags;
        UINT_PTR id;
        CString text;
    };
    // The items in order, for showing and for tests.
    const std::vector<Item>& Items() const { return m_items; }

private:
    std::vector<Item> m_items;
};
