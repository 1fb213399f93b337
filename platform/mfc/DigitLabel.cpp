#include "platform/mfc/DigitLabel.h"

#include <QGlyphRun>
#include <QLabel>
#include <QList>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <QTextLayout>
#include <QTextLine>
#include <QTextOption>

#include <array>
#include <memory>
#include <vector>

namespace {
constexpr qsizetype kMostDigits = 32;

// The ten digits of one font on one kind of screen, as its text layout places them.
struct Digits
{
    QFont font;
    int dpi = 0;
    bool usable = false; // each digit one glyph, and every pair keeps the single advances
    QRawFont raw;
    std::array<quint32, 10> glyph{};
    std::array<qreal, 10> advance{};
    qreal ascent = 0;
    qreal height = 0;
};

// Lays the digits out in every pair ("00" "01" .. "99" in one line) and keeps them only when
// each pair is placed as the two single advances say: kerning or contextual forms between
// digits would place a number otherwise than its digits' advances add up to.
Digits Measure(const QFont& font, QPaintDevice* device, int dpi)
{
    Digits d;
    d.font = font;
    d.dpi = dpi;
    QString probe;
    for (char a = '0'; a <= '9'; ++a)
        for (char b = '0'; b <= '9'; ++b)
            probe.append(QLatin1Char(a)).append(QLatin1Char(b));
    QTextLayout layout(probe, font, device);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (!line.isValid() || runs.size() != 1)
        return d;
    const QList<quint32> glyphs = runs[0].glyphIndexes();
    const QList<QPointF> positions = runs[0].positions();
    if (glyphs.size() != probe.size() || positions.size() != probe.size())
        return d;
    std::array<bool, 10> seen{};
    for (qsizetype i = 0; i + 1 < probe.size(); ++i) {
        const int digit = probe[i].unicode() - '0';
        if (!seen[static_cast<size_t>(digit)]) {
            seen[static_cast<size_t>(digit)] = true;
            d.glyph[static_cast<size_t>(digit)] = glyphs[i];
            d.advance[static_cast<size_t>(digit)] = positions[i + 1].x() - positions[i].x();
        }
    }
    // "99" comes last: its second 9 has no successor, the line's width gives its advance.
    qreal x = positions[0].x();
    for (qsizetype i = 0; i < probe.size(); ++i) {
        const auto digit = static_cast<size_t>(probe[i].unicode() - '0');
        if (glyphs[i] != d.glyph[digit] || positions[i].x() != x || positions[i].y() != positions[0].y())
            return d;
        x += d.advance[digit];
    }
    if (x - positions[0].x() != line.horizontalAdvance())
        return d;
    d.raw = runs[0].rawFont();
    d.ascent = line.ascent();
    // The line's own height, as drawText aligns it: QTextLine::height() rounds it up.
    d.height = line.ascent() + line.descent();
    d.usable = true;
    return d;
}

const Digits& DigitsOf(QLabel& label)
{
    // A dialog has a font or two; a table searched in order is all it needs.
    static std::vector<std::unique_ptr<Digits>> table;
    const QFont& font = label.font();
    const int dpi = label.logicalDpiY();
    for (const auto& d : table)
        if (d->dpi == dpi && d->font == font)
            return *d;
    table.push_back(std::make_unique<Digits>(Measure(font, &label, dpi)));
    return *table.back();
}

bool IsNumber(const QString& text)
{
    if (text.isEmpty() || text.size() > kMostDigits)
        return false;
    for (QChar c : text)
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    return true;
}

// What QLabel's own paint would do differently for this label.
bool PaintedAsPlainText(const QLabel& label)
{
    const Qt::TextInteractionFlags selectable = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    // On a scaled screen the layout places glyphs on the device's finer grid: QLabel paints.
    return label.devicePixelRatioF() == 1.0 && label.textFormat() == Qt::PlainText && label.isEnabled() &&
           !label.wordWrap() && !(label.textInteractionFlags() & selectable) && label.frameShape() == QFrame::NoFrame &&
           label.frameWidth() == 0 && label.indent() <= 0;
}
} // namespace

bool platform::PaintDigits(QLabel& label)
{
    const QString text = label.text();
    if (!IsNumber(text) || !PaintedAsPlainText(label))
        return false;
    const Digits& digits = DigitsOf(label);
    if (!digits.usable)
        return false;

    // QLabel: the contents less the margin, aligned for left-to-right text (digits have no
    // direction of their own).
    const int margin = label.margin();
    const QRect r = label.contentsRect().adjusted(margin, margin, -margin, -margin);
    const Qt::Alignment align = QStyle::visualAlignment(Qt::LeftToRight, label.alignment());

    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(text.size());
    positions.reserve(text.size());
    qreal width = 0;
    for (QChar c : text) {
        const auto digit = static_cast<size_t>(c.unicode() - '0');
        glyphs.append(digits.glyph[digit]);
        positions.append(QPointF(width, 0));
        width += digits.advance[digit];
    }

    // QPainter::drawText(rect, flags, text): the one line's offsets in the rectangle, and a
    // clip to it only when the line does not fit.
    qreal yoff = 0;
    if (align & Qt::AlignBottom)
        yoff = r.height() - digits.height;
    else if (align & Qt::AlignVCenter)
        yoff = (r.height() - digits.height) / 2;
    qreal xoff = 0;
    if (align & Qt::AlignRight)
        xoff = r.width() - width;
    else if (align & Qt::AlignHCenter)
        xoff = (r.width() - width) / 2;
    const QPointF origin(r.x() + xoff, r.y() + yoff + digits.ascent);
    for (QPointF& p : positions)
        p += origin;

    QGlyphRun run;
    run.setRawFont(digits.raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);

    QPainter painter(&label);
    // The style's item text: the label's foreground brush, the pen's width kept.
    painter.setPen(QPen(label.palette().brush(label.foregroundRole()), painter.pen().widthF()));
    if (!QRectF(r).contains(QRectF(r.x() + xoff, r.y() + yoff, width, digits.height)))
        painter.setClipRect(r, Qt::IntersectClip);
    painter.drawGlyphRun(QPointF(0, 0), run);
    return true;
}

void platform::DigitLabel::paintEvent(QPaintEvent* event)
{
    if (!PaintDigits(*this))
        QLabel::paintEvent(event);
}
