// Platform internals: the widgets of a dialog template.
//
// Positions and sizes in the template are dialog units. As on Windows they become pixels
// through the dialog font: x and widths by the average character width / 4, y and
// heights by the character height / 8. The average width is that of the 52 letters
// A-Z a-z divided by 52, rounded.
#pragma once

#include "platform/mfc/WindowState.h"

#include <QFont>
#include <QRect>
#include <QSize>

#include <vector>

namespace platform {
// The interface's font stack at a point size: DejaVu Sans Condensed for Latin letters,
// digits and punctuation (NanumGothic's full stop reads as a comma at dialog sizes,
// "219,000MHz"), NanumGothic for Hangul. Dialog units are measured on A-Z a-z, so they come
// from the Latin face, which has the base units of the fonts the templates were made for:
// 6 x 13 at 8 points, 7 x 14 at 9 points.
QFont InterfaceFont(int pointSize);
// The template's font as installed here: the Korean and Windows dialog faces become the
// interface's font stack, at the template's point size.
QFont DialogFont(const DlgTemplate& dialogTemplate);
// (average character width, character height) in pixels.
QSize DialogBaseUnits(const QFont& font);
QRect DialogUnitsToPixels(int x, int y, int cx, int cy, QSize baseUnits);

// Creates one child widget of dialog per template item, in template order: objectName
// is the control id in decimal (none for -1), radio runs become exclusive button groups,
// group boxes lie behind the other controls. No signal is connected here.
std::vector<ControlSlot> BuildControls(const DlgTemplate& dialogTemplate, QWidget* dialog, QSize baseUnits);
} // namespace platform
