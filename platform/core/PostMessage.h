// Posted messages: queued through the message core (platform/core/Message.cpp) like a message
// sent from another thread, but nobody waits for them.
#pragma once

#include "platform/core/WinTypes.h"

// Queues the message for the user-interface thread and returns at once, from any thread,
// also from that thread itself (the handler runs later, from its event loop). FALSE when it
// cannot be delivered. Like a sent message, it is dropped undelivered when its window goes
// or its sender thread is joined before it runs.
BOOL PostMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
