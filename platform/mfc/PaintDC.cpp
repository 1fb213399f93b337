// CPaintDC: the context of a WM_PAINT handler, drawing into the window's backing image.
#include "platform/mfc/Gdi.h"

#include "platform/mfc/WindowSurface.h"

CPaintDC::CPaintDC(CWnd* pWnd) : m_pWnd(pWnd)
{
    m_target = platform::WindowSurface(pWnd);
}

CPaintDC::~CPaintDC()
{
    if (m_target) {
        platform::WindowSurfaceDrawn(m_pWnd);
    }
}
