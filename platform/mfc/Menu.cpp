// CMenu and the window's system menu, shown on Linux as the dialog's context menu.
#include "platform/mfc/WindowState.h"

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem)
{
    m_items.push_back(Item{nFlags, nIDNewItem, CString(lpszNewItem)});
    return TRUE;
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck)
{
    for (Item& item : m_items) {
        if (!(item.flags & MF_SEPARATOR) && item.id == nIDCheckItem) {
            const UINT previous = item.flags & MF_CHECKED;
            item.flags = (item.flags & ~MF_CHECKED) | (nCheck & MF_CHECKED);
            return previous;
        }
    }
    return static_cast<UINT>(-1);
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert)
{
    if (!m_pState || !m_pState->hasSystemMenu)
        return nullptr;
    if (bRevert || !m_pState->systemMenu) {
        // The system's own item: close, sent as SC_CLOSE.
        m_pState->systemMenu = std::make_unique<CMenu>();
        m_pState->systemMenu->AppendMenu(MF_STRING, SC_CLOSE, CString(u8"닫기(&C)"));
    }
    // As on Windows, reverting returns no menu.
    return bRevert ? nullptr : m_pState->systemMenu.get();
}
