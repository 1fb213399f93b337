// Options of Qt's display plugins that the program sets before it makes its Qt application.
//
// On X11 Qt hands a window's new pixels to the server in a shared-memory image by default,
// and before it paints a region again that it handed over last time it waits for the server
// to have read it: a round trip to the server (and a wake-up of Qt's X event thread) for
// every picture. The dialog paints the same counter label ten times a second, so every
// picture paid it: 20 to 25 of the program's 180 sleeps and wake-ups a second at the line
// rate. Sent over the connection instead, a label's few kilobytes cost the
// server no more than reading them out of shared memory, and the program never waits; Qt
// then keeps a buffer for the largest region it has sent (a few hundred kB, once). An
// operator who set QT_XCB_NO_MITSHM (to any value) keeps that setting.
#pragma once

namespace platform {
void SetDisplayOptions();
} // namespace platform
