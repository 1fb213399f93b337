// What every kind of message box shares, whatever shows it (Qt boxes in quorvane_lib, the
// terminal in quorvane-cli): the hook of MessageBox.h, the application's name, and the
// terminal form of a box. Platform-internal.
#pragma once

#include "platform/core/WinTypes.h"

#include <string_view>

namespace platform {
using BoxPresenter = int (*)(std::string_view text, std::string_view caption, UINT type);
// MessageBoxA's common part: a null text reads "", a null caption "Error"; the hook
// answers when one is set, else the presenter shows the box.
int DispatchBox(LPCSTR text, LPCSTR caption, UINT type, BoxPresenter present);
// A box where no widget can show it: "caption: text" on standard error; returns answer.
int ShowOnTerminal(std::string_view text, std::string_view caption, int answer);
} // namespace platform
