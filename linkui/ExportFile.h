// An export written whole or not at all: the statistics window's Save....
//
// Usage:
//   if (const std::string why = WriteExportFile(path, text); !why.empty())
//       ... report why ...
//
// A regular file (or a new name) is replaced in one step: the text goes into a new
// temporary file in the target's directory (path + ".tmp." + six random characters), which
// is flushed to the disk, closed and checked, then renamed over the target. A failed save
// thus leaves an existing file as it was and no temporary file behind, however small the
// export. A symbolic link is followed, so the file it names is replaced and the link stays.
// A target that exists and is no regular file (a FIFO, a device, a directory) is refused
// without being opened: a FIFO nobody reads would hold the window, and a device such as a
// serial port would send the export over the line.
#pragma once

#include <string>
#include <string_view>

// Returns an empty string, or why the file was not written (the system's reason for the
// step that failed).
std::string WriteExportFile(const std::string& path, std::string_view text);
