// Message boxes: real modal Qt boxes, or answered by a hook.
//
// Texts are CP949 bytes (as CString holds them) and are shown as plain text, never as
// markup. The hook, when set, receives every box instead of the operator: it returns the
// button id (IDOK, IDCANCEL, ...) that the box would have returned. Tests and headless
// runs use it; a null hook shows real boxes again.
#pragma once

#include "platform/core/WinTypes.h"

#include <functional>
#include <string_view>

using MessageBoxHook = std::function<int(std::string_view text, std::string_view caption, UINT type)>;

// Sets the hook and returns the previous one. The hook runs on the thread that asked for
// the box and receives the type as shown (AfxMessageBox's type 0 as MB_OK | MB_ICONWARNING).
MessageBoxHook AfxSetMessageBoxHook(MessageBoxHook hook);

// A null caption reads "Error", as on the original platform. From a thread other than the
// user-interface thread the box is shown there and the caller waits, as with SendMessageA
// (and like it gets 0 while its thread is being joined).
int MessageBoxA(HWND hWnd, LPCSTR text, LPCSTR caption, UINT type);
// Caption: the application's name (AfxGetAppName). Type 0 means MB_OK with the warning
// icon, as the platform's default box.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);

// The application's name in CP949: set by CWinApp, else Qt's application name (the
// executable's file name), else "quorvane". The pointer stays valid until the next
// AfxSetAppName.
LPCSTR AfxGetAppName();
void AfxSetAppName(std::string_view cp949);
