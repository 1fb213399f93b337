// The message core: window handles and synchronous message delivery.
//
// Principles of operation
// - A window handle names a message target (normally a CWnd) registered with
//   AfxRegisterWindow. The handle stays unique for the life of the process: a handle
//   whose target was unregistered is dead, and messages to it return 0 undelivered.
// - The user-interface thread is the thread that runs Qt's main event loop. Every
//   window receives its messages on it.
// - SendMessageA from the user-interface thread calls the target's WindowProc at once.
//   From any other thread it queues the message for the user-interface thread and
//   blocks until the handler has returned there, in whatever event loop that thread
//   is running at the time (modal dialogs and message boxes included). While the
//   user-interface thread is busy inside a handler or in Sleep, the sender waits.
// - A sender thread that is being joined (CWinThread::Join) gets no more deliveries:
//   its queued and later messages are answered with 0 without running a handler.
#pragma once

#include "platform/core/WinTypes.h"

class CMessageTarget
{
public:
    virtual ~CMessageTarget() = default;
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// Registers a target and returns its new handle. User-interface thread only.
HWND AfxRegisterWindow(CMessageTarget* target);
// Makes the handle dead; messages queued for it are answered 0 without delivery.
void AfxUnregisterWindow(HWND hWnd);
// The target behind a live handle, or null.
CMessageTarget* AfxTargetFromHandle(HWND hWnd);
// True on the thread that runs Qt's main event loop.
bool AfxIsUiThread();

LRESULT SendMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
