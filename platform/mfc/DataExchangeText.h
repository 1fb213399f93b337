// The byte-level rules of dialog data exchange, as small pure functions.
#pragma once

#include "platform/core/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {
// An unsigned decimal number as "%u" reads a field: blanks (space, tab) around it are
// allowed, nothing else is; the value must fit 32 bits. Empty text is no number.
std::optional<UINT> ParseUnsignedField(std::string_view text);
// Replaces %1 and %2 in a message text (CP949 bytes) with the given arguments.
std::string FormatMessageText(std::string_view text, std::string_view arg1, std::string_view arg2 = {});
} // namespace platform
