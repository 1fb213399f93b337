// An export written whole or not at all: the statistics window's Save....
//
// Usage:
//   if (int err = WriteExportFile(path, text); err != 0)
//       ... report std::strerror(err) ...
//
// A regular file (or a new name) is replaced in one step: the text goes into a new
// temporary file in the target's directory (path + ".tmp." + six random characters), which
// is flushed to the disk, closed and checked, then renamed over the target. A failed save
// thus leaves an existing file as it was and no temporary file behind, however small the
// export. A symbolic link is followed, so the file it names is replaced and the link stays.
// A target that exists and is no regular file (a device such as /dev/null, a FIFO) cannot
// be replaced by a rename and is written in place.
#pragma once

#include <string>
#include <string_view>

// Returns 0, or the errno of the step that failed.
int WriteExportFile(const std::string& path, std::string_view text);
