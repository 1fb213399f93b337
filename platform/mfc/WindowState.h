// Platform internals: what the window code keeps for an attached CWnd.
//
// Ownership: CWnd::Attach creates the state and registers the window handle; Detach
// stops the window's timers, removes its paint routing, unregisters the handle and
// deletes the state. The widget itself belongs to whoever made it (the dialog code owns
// the dialog widget, and through it every control widget).
#pragma once

#include "platform/mfc/Resource.h"
#include "platform/mfc/Surface.h"
#include "platform/mfc/Wnd.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

namespace platform {
// One control of a dialog, in template order.
struct ControlSlot
{
    int id = -1;
    DlgItemKind kind = DlgItemKind::LText;
    DWORD style = 0;
    QPointer<QWidget> widget;
    CWnd* bound = nullptr;         // the member bound with SubclassDlgItem
    std::unique_ptr<CWnd> wrapper; // made by GetDlgItem while no member is bound
};

class ExchangeFailure
{
};
} // namespace platform

struct CWnd::WindowState
{
    CWnd* owner = nullptr;
    QPointer<QWidget> widget;
    CWnd* parent = nullptr; // the dialog of a control window

    // Dialog windows.
    bool isDialog = false;
    bool hasSystemMenu = false;
    std::vector<platform::ControlSlot> controls;
    int exchangeDepth = 0; // > 0 while UpdateData runs: no EN_CHANGE goes out
    std::unique_ptr<CMenu> systemMenu;
    int result = IDCANCEL;
    bool ended = false;
    bool inModalLoop = false;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;

    // Painting: the backing image, the paint router, the contexts handed out by GetDC.
    std::shared_ptr<platform::Surface> surface;
    int paintDepth = 0;        // > 0 while a paint request of this window runs
    bool drawnInPaint = false; // a paint context drew during the current request
    std::unique_ptr<QObject> paintRouter;
    std::vector<std::unique_ptr<CDC>> dcs;

    struct Timer
    {
        QPointer<QTimer> timer;
        UINT elapse = 0; // as asked for; the QTimer runs at least 10 ms
    };
    std::map<UINT_PTR, Timer> timers;

    // Attaches pWnd to widget: creates the state and registers a handle.
    static WindowState* Attach(CWnd* pWnd, QWidget* widget, CWnd* parent);
    // The reverse of Attach; the widget is left alone.
    static void Detach(CWnd* pWnd);

    platform::ControlSlot* FindControl(int id);
    // Keeps the surface at the widget's size; a new surface shows the face colour.
    std::shared_ptr<platform::Surface> EnsureSurface();
    // Routes Qt's paint requests of the widget through WM_ERASEBKGND and WM_PAINT when
    // the window's message map handles WM_PAINT.
    void InstallPaintRouting();
    // Runs one paint request: erase (controls only), WM_PAINT, then shows the surface.
    // Returns true when the surface was drawn onto the widget.
    bool Paint();
    // Sets the target of a context to a surface (CDC keeps it protected, for CWnd).
    static void SetTarget(CDC& dc, std::shared_ptr<platform::Surface> surface);
    static std::shared_ptr<platform::Surface> TargetOf(const CDC& dc);

    void KillAllTimers();
};

namespace platform {
// True when a map of target's class or of its bases has an entry for message.
bool MessageMapHandles(const CCmdTarget* target, UINT message);
// The dialog's control widget by id, or null.
QWidget* ControlWidget(CWnd* dialog, int id);
} // namespace platform
