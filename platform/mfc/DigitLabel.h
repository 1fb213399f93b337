// Platform internals: a static text control that paints a number from glyphs laid out once.
//
// The counters are labels that change with every picture (ten times a second at the line
// rate), and QLabel lays out and shapes its text afresh on every paint: itemizing, HarfBuzz
// and the line layout were a third of what a picture cost, and after the sleep between two
// pictures every picture runs with cold caches. The ten digits of a font are laid out once; a number is
// then drawn as a glyph run at the positions the layout would have given it, with the pen,
// alignment and clip that QLabel's own paint uses, so the pixels are the same (the test
// compares them).
//
// Only a plain, enabled, frameless label without indent, word wrap or selection, on an
// unscaled screen, whose text is one to 32 ASCII digits, is painted so; any other text, and
// a font whose digits do not keep their advances in every pair (kerning) or do not shape
// into one glyph each, is painted by QLabel as before. The class adds no meta-object of
// its own: to Qt and to the dialog's code it is a QLabel.
#pragma once

#include <QLabel>

namespace platform {
class DigitLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Paints the label's text inside its paint event, its background already painted (a label
// that fills its background has it painted before the paint event). Returns false, having
// drawn nothing, for a label or text that QLabel's own paint must draw.
bool PaintDigits(QLabel& label);
} // namespace platform
