// Platform internals: icon handles. An HICON names one icon in a process-wide table that
// AfxLoadIcon fills; the window code (SetIcon) and the drawing code (DrawIcon) turn a
// handle back into its picture here.
#pragma once

#include "platform/core/WinTypes.h"

#include <QIcon>

namespace platform {
// The handle of an icon, added to the table on first use of this picture's resource id.
HICON IconHandleForResource(UINT nIDResource, const QIcon& icon);
// The handle of an icon resource already in the table, or null.
HICON LoadedIconHandle(UINT nIDResource);
// The picture behind a handle; a null QIcon for a null or unknown handle.
QIcon IconFromHandle(HICON hIcon);
} // namespace platform
