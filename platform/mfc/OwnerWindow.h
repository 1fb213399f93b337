// Platform internals: the window that owns a new dialog or message box.
//
// Windows gives a dialog without a parent (and AfxMessageBox's box) the application's
// main window as its owner, or rather the pop-up that is active above it, so the window
// manager keeps the new window above its owner and it opens centred on it. Here the owner
// becomes the Qt parent: Qt then marks the window transient for the owner's window;
// CentreOnOwner places it.
#pragma once

class QWidget;

namespace platform {
// The given window if any, else the modal window on top (the main dialog, or the dialog
// open above it), else the application's main window; null when there is none. Call on
// the user-interface thread.
QWidget* OwnerWindow(QWidget* given = nullptr);

// Centres an owned window's client area on its owner's, kept on the owner's screen. Call
// while it is being shown (its show event), when its size is final and before the window
// manager maps it. Qt's own centring guesses the frame (10 by 40 pixels) and so puts the
// window off centre under a real window manager.
void CentreOnOwner(QWidget* window);
} // namespace platform
