// A message-only window: a window handle with no widget behind it, for code that has no
// dialog but uses a layer that delivers to a window (the serial port's WM_COMM_RXDATA and
// WM_COMM_TXDATA, the SLIP decoder's WM_SLIP_FRAME). Messages reach the handler on the
// user-interface thread, as they reach a dialog; from other threads SendMessageA waits
// until the handler has run there, so a Qt event loop (QCoreApplication is enough) must
// be running for them to arrive.
#pragma once

#include "platform/core/Message.h"

#include <functional>

class CMessageOnlyWnd : public CMessageTarget
{
public:
    using Handler = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

    // Registers the handle; user-interface thread only.
    explicit CMessageOnlyWnd(Handler handler);
    // The handle goes dead at once: messages still queued for it are answered 0.
    ~CMessageOnlyWnd() override;
    CMessageOnlyWnd(const CMessageOnlyWnd&) = delete;
    CMessageOnlyWnd& operator=(const CMessageOnlyWnd&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    Handler m_handler;
    HWND m_hWnd;
};
