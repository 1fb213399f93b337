// Small files written whole: a private temporary file beside the target, renamed over it.
#pragma once

#include <filesystem>
#include <string_view>

namespace sim {

// What comes between the target's name and the random part in a temporary file's name.
inline constexpr std::string_view kTemporaryInfix = ".tmp.";

// Writes text to path in one step. The temporary file is created new with mkostemp as
// path + ".tmp." + six random characters, mode 0600: a name another user could guess and plant
// a symlink or a file at is never opened, and the file that is renamed over path is always
// our own. A reader sees the old or the new contents, never half a file. With durable, the
// contents reach the disk before the rename, so a crash cannot leave an empty file either.
// Returns 0, or the errno of the step that failed; the temporary file is then removed.
int WriteFileAtomically(const std::filesystem::path& path, std::string_view text, bool durable);

// Whether name (without a directory) is a temporary file that WriteFileAtomically, or a run
// from before it used random names (".tmp." and a process ID), left for target name base.
bool IsTemporaryFileOf(std::string_view name, std::string_view base);

} // namespace sim
