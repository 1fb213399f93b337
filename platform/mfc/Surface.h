// Platform internals shared by the drawing code (Gdi.cpp) and the window code (Wnd.cpp):
// the pixels behind a bitmap or a window.
#pragma once

#include <QImage>

namespace platform
{
// A colour surface is QImage::Format_RGB32; a monochrome one is QImage::Format_Mono with
// index 0 black and 1 white. A window's surface is its backing image: what the window
// shows, kept at the widget's size, first filled with the parent's face colour.
struct Surface
{
    QImage image;
    bool IsMono() const { return image.format() == QImage::Format_Mono; }
};
} // namespace platform
