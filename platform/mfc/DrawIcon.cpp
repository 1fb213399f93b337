// CDC::DrawIcon: an icon at the size Windows gives SM_CXICON × SM_CYICON, blended over
// the context's pixels by the icon's transparency.
#include "platform/mfc/Gdi.h"

#include "platform/mfc/IconHandle.h"
#include "platform/mfc/Surface.h"

#include <QPainter>

namespace {
constexpr int kIconSize = 32;
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon)
{
    const QIcon icon = platform::IconFromHandle(hIcon);
    // QPainter cannot draw on a monochrome image; no context of the program needs that.
    if (!m_target || m_target->IsMono() || icon.isNull()) {
        return FALSE;
    }
    QPainter painter(&m_target->image);
    icon.paint(&painter, x, y, kIconSize, kIconSize);
    return TRUE;
}
