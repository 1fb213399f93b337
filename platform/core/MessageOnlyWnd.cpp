/*
 * Turns a callable into a window: the handler is stored before the handle is registered, and
 * destruction unregisters it.
 */
#include "platform/core/MessageOnlyWnd.h"

#include <utility>

CMessageOnlyWnd::CMessageOnlyWnd(Handler handler) : m_handler(std::move(handler)), m_hWnd(AfxRegisterWindow(this))
{
}

CMessageOnlyWnd::~CMessageOnlyWnd()
{
    AfxUnregisterWindow(m_hWnd);
}

LRESULT CMessageOnlyWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_handler ? m_handler(message, wParam, lParam) : 0;
}
