// Window painting: the backing surface of a window, paint requests routed through
// WM_ERASEBKGND and WM_PAINT, and the contexts of GetDC.
#include "platform/mfc/WindowState.h"
#include "platform/mfc/WindowSurface.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace {
// Sits in front of the widget's own painting when the window paints itself.
class PaintRouter : public QObject
{
public:
    explicit PaintRouter(CWnd::WindowState* state) : m_state(state) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched == m_state->widget)
            return m_state->Paint();
        return false;
    }

private:
    CWnd::WindowState* m_state;
};
} // namespace

void CWnd::WindowState::SetTarget(CDC& dc, std::shared_ptr<platform::Surface> surface)
{
    dc.m_target = std::move(surface);
}

std::shared_ptr<platform::Surface> CWnd::WindowState::TargetOf(const CDC& dc)
{
    return dc.m_target;
}

std::shared_ptr<platform::Surface> CWnd::WindowState::EnsureSurface()
{
    if (!widget)
        return nullptr;
    QSize size = widget->size().expandedTo(QSize(1, 1));
    if (!surface)
        surface = std::make_shared<platform::Surface>();
    if (surface->image.size() != size) {
        // Resized in place: contexts already handed out keep drawing into the window.
        QImage image(size, QImage::Format_RGB32);
        image.fill(widget->palette().color(QPalette::Window));
        if (!surface->image.isNull()) {
            QPainter painter(&image);
            painter.drawImage(0, 0, surface->image);
        }
        surface->image = std::move(image);
    }
    return surface;
}

void CWnd::WindowState::InstallPaintRouting()
{
    if (paintRouter || !widget || !platform::MessageMapHandles(owner, WM_PAINT))
        return;
    paintRouter = std::make_unique<PaintRouter>(this);
    widget->installEventFilter(paintRouter.get());
    // A control shows its whole surface on every paint: nothing behind it needs painting
    // first (the lamps change with every LED packet received).
    if (!widget->isWindow())
        widget->setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CWnd::WindowState::Paint()
{
    CWnd* wnd = owner;
    bool control = !widget->isWindow();
    // A control always shows its surface; a dialog only when its handler drew into it
    // (the minimised picture), otherwise Qt paints the dialog's face as usual.
    if (control)
        EnsureSurface();
    drawnInPaint = false;
    ++paintDepth;
    if (control) {
        CDC dc;
        SetTarget(dc, surface);
        wnd->WindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0);
    }
    wnd->WindowProc(WM_PAINT, 0, 0);
    // The handler may have ended the window (a dialog closed from a paint handler).
    if (wnd->m_pState != this)
        return true;
    --paintDepth;
    if (!surface || (!control && !drawnInPaint))
        return false;
    QPainter painter(widget);
    painter.drawImage(0, 0, surface->image);
    return true;
}

std::shared_ptr<platform::Surface> platform::WindowSurface(CWnd* pWnd)
{
    if (!pWnd || !pWnd->m_pState)
        return nullptr;
    if (pWnd->m_pState->paintDepth > 0)
        pWnd->m_pState->drawnInPaint = true;
    return pWnd->m_pState->EnsureSurface();
}

void platform::WindowSurfaceDrawn(CWnd* pWnd)
{
    if (!pWnd || !pWnd->m_pState || !pWnd->m_pState->widget)
        return;
    // Inside a paint request the surface is shown right after the handler returns.
    if (pWnd->m_pState->paintDepth == 0)
        pWnd->m_pState->widget->update();
}

CDC* CWnd::GetDC()
{
    if (!m_pState || !m_pState->widget)
        return nullptr;
    auto dc = std::make_unique<CDC>();
    WindowState::SetTarget(*dc, m_pState->EnsureSurface());
    CDC* result = dc.get();
    m_pState->dcs.push_back(std::move(dc));
    return result;
}

int CWnd::ReleaseDC(CDC* pDC)
{
    if (!m_pState)
        return 0;
    auto& dcs = m_pState->dcs;
    auto it = std::find_if(dcs.begin(), dcs.end(), [pDC](const auto& dc) { return dc.get() == pDC; });
    if (it == dcs.end())
        return 0;
    dcs.erase(it);
    platform::WindowSurfaceDrawn(this);
    return 1;
}
