// Message boxes: real modal Qt boxes, or answered by a hook.
//
// Texts are CP949 bytes (as CString holds them) and are shown as plain text, never as
// markup. The hook, when set, receives every box instead of the operator: it returns the
// button id (IDOK, IDCANCEL, ...) that the box would have returned. Tests and headless
// runs use it; a null hook shows real boxes again.
#pragma once

#include "platform/WinTypes.h"

#include <functional>
#include <string_view>

using MessageBoxHook = std::function<int(std::string_view text, std::string_view caption, UINT type)>;

// Sets the hook and returns the previous one.
MessageBoxHook AfxSetMessageBoxHook(MessageBoxHook hook);

int MessageBoxA(HWND hWnd, LPCSTR text, LPCSTR caption, UINT type);
// Caption: the application's name (AfxGetAppName). Type 0 means MB_OK with the warning
// icon, as the platform's default box.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);

// The application's name in CP949: set by CWinApp, else the executable's file name.
LPCSTR AfxGetAppName();
