// Platform internals between the window code (Wnd.cpp) and the drawing code (Gdi.cpp):
// how a paint context reaches the backing image of its window.
//
// A window's backing surface is what the window shows. The window code keeps it at the
// widget's size (a new one is filled with the dialog's face colour) and draws it onto the
// widget whenever Qt repaints the widget. A paint context (CPaintDC) draws into it:
//
//   CPaintDC::CPaintDC(pWnd)  -> m_target = platform::WindowSurface(pWnd)
//   CPaintDC::~CPaintDC()     -> platform::WindowSurfaceDrawn(m_pWnd)
//
// Inside a paint request (WM_PAINT sent by the window code) WindowSurfaceDrawn does
// nothing, since the surface is drawn onto the widget right after the handler returns;
// outside one it schedules a repaint, so the drawing shows.
#pragma once

#include "platform/mfc/Surface.h"

#include <memory>

class CWnd;

namespace platform {
// The window's backing surface, made or resized to the widget's current size; null when
// pWnd is null or has no window.
std::shared_ptr<Surface> WindowSurface(CWnd* pWnd);
// A drawing into the window's surface is complete.
void WindowSurfaceDrawn(CWnd* pWnd);
} // namespace platform
