/*
 * Picks a parent for a new window and later centres the window on that parent, so placement works
 * only once the owner is its Qt parent.
 */
#include "platform/mfc/OwnerWindow.h"

#include "platform/mfc/WinApp.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QWidget* platform::OwnerWindow(QWidget* given)
{
    if (given)
        return given->window();
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd)
        if (QWidget* main = app->m_pMainWnd->GetWidget())
            return main->window();
    return nullptr;
}

void platform::CentreOnOwner(QWidget* window)
{
    QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (owner == nullptr || !window->isWindow())
        return;
    QRect placed(QPoint(0, 0), window->size());
    placed.moveCenter(owner->geometry().center());
    if (const QScreen* screen = owner->screen()) {
        const QRect room = screen->availableGeometry();
        // QRect::right() is inclusive, hence the + 1: with room 0 to 1919 and width 400, a left of
        // 1700 becomes 1520. The outer max wins, so an oversized window keeps its left edge on
        // screen.
        placed.moveLeft(std::max(room.left(), std::min(placed.left(), room.right() + 1 - placed.width())));
        placed.moveTop(std::max(room.top(), std::min(placed.top(), room.bottom() + 1 - placed.height())));
    }
    // The client area's position: the window manager adds its frame around it.
    window->setGeometry(placed);
}
