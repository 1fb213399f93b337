/*
 * Draws the loss and round-trip curves of a link test. SetHistory stores the samples and asks for
 * a repaint; paintEvent then works everything out anew from them, so no scale or path outlives a
 * paint. Loss is taken between neighbouring samples, which makes the first sample a base only,
 * with no point of its own. One pass over the pairs finds the axis tops, and the curves are scaled
 * to these afterwards.
 */
#include "linkui/LossRttPlot.h"

#include "link/LinkExport.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using linkstats::IntervalLossPct;
using linkstats::LinkSample;

namespace {
// Curves and legend share these colours. The left axis labels use kRxColour, although both loss
// curves are read on that axis.
const QColor kRxColour(200, 40, 40);
const QColor kEchoColour(230, 140, 0);
const QColor kRttColour(40, 90, 200);

// A round upper bound for an axis: 1, 2 or 5 times a power of ten.
double NiceCeiling(double v)
{
    if (v <= 0)
        return 1.0;
    // The power of ten at or below v. For v = 37 it is 10, so 10 and 20 are too small and 50 is
    // returned.
    const double p = std::pow(10.0, std::floor(std::log10(v)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (v <= m * p)
            return m * p;
    return 10 * p;
}
} // namespace

LossRttPlot::LossRttPlot(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(420, 180);
    setAutoFillBackground(true);
}

void LossRttPlot::SetHistory(const std::vector<LinkSample>& history)
{
    // A copy, so painting later does not depend on the caller's vector.
    m_history = history;
    update();
}

void LossRttPlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    // The margins hold the labels: 56 on the right is the 4 pixel gap plus the 52 pixel text box
    // used below.
    const QRectF area = QRectF(rect()).adjusted(48, 24, -56, -28);
    p.setPen(QColor(160, 160, 160));
    p.drawRect(area);

    // At least one second, so the division in x() never meets zero.
    const double spanS = m_history.size() > 1 ? std::max(m_history.back().ms / 1000.0, 1.0) : 60.0;
    double maxLoss = 0, maxRtt = 0;
    for (std::size_t i = 1; i < m_history.size(); ++i) {
        const LinkSample &a = m_history[i - 1], &b = m_history[i];
        // A negative result (nothing decided) cannot win, as the maximum starts at 0.
        maxLoss = std::max({maxLoss, IntervalLossPct(a.rxReceived, a.rxLost, b.rxReceived, b.rxLost),
                            IntervalLossPct(a.echoAnswered, a.echoLost, b.echoAnswered, b.echoLost)});
        maxRtt = std::max(maxRtt, b.rttMeanMs);
    }
    // The floors of 5 % and 10 ms keep tiny values from filling the plot.
    const double lossTop = NiceCeiling(std::max(maxLoss, 5.0));
    const double rttTop = NiceCeiling(std::max(maxRtt, 10.0));

    // Grid and axis labels: loss on the left, round trip on the right, seconds below.
    const QFontMetrics fm(font());
    for (int i = 0; i <= 4; ++i) {
        const double y = area.bottom() - area.height() * i / 4;
        p.setPen(QColor(230, 230, 230));
        if (i != 0 && i != 4)
            p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        p.setPen(kRxColour);
        p.drawText(QRectF(0, y - 8, area.left() - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(lossTop * i / 4) + "%");
        p.setPen(kRttColour);
        p.drawText(QRectF(area.right() + 4, y - 8, 52, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(rttTop * i / 4));
    }
    p.setPen(Qt::black);
    p.drawText(QRectF(area.left(), area.bottom() + 4, area.width(), 16), Qt::AlignLeft, "0 s");
    p.drawText(QRectF(area.left(), area.bottom() + 4, area.width(), 16), Qt::AlignRight,
               QString::number(spanS, 'f', 0) + " s");

    auto x = [&](double ms) { return area.left() + area.width() * std::min(ms / 1000.0 / spanS, 1.0); };
    auto draw = [&](const QPen& line, double top, auto value) {
        QPainterPath path;
        bool pen = false;
        for (std::size_t i = 1; i < m_history.size(); ++i) {
            const double v = value(m_history[i - 1], m_history[i]);
            if (v < 0) {
                pen = false; // nothing decided in this span: a gap in the line
                continue;
            }
            // Widget y grows downwards, so values are subtracted from the bottom edge.
            const QPointF point(x(m_history[i].ms), area.bottom() - area.height() * std::min(v / top, 1.0));
            if (pen)
                path.lineTo(point);
            else
                path.moveTo(point);
            pen = true;
            p.setPen(Qt::NoPen);
            p.setBrush(line.color());
            // The dot keeps a lone point between two gaps visible; its path has no line.
            p.drawEllipse(point, 1.8, 1.8);
        }
        // Without this, drawPath would fill the curve with the dots' brush.
        p.setBrush(Qt::NoBrush);
        p.setPen(line);
        p.drawPath(path);
    };
    draw(QPen(kRttColour, 1.6), rttTop, [](const LinkSample&, const LinkSample& b) { return b.rttMeanMs; });
    draw(QPen(kRxColour, 1.6), lossTop, [](const LinkSample& a, const LinkSample& b) {
        return IntervalLossPct(a.rxReceived, a.rxLost, b.rxReceived, b.rxLost);
    });
    // Dashed and on top: when the far end echoes our test, both losses are the same packets
    // and the lines coincide.
    draw(QPen(kEchoColour, 1.6, Qt::DashLine), lossTop, [](const LinkSample& a, const LinkSample& b) {
        return IntervalLossPct(a.echoAnswered, a.echoLost, b.echoAnswered, b.echoLost);
    });

    // Legend along the top.
    double lx = area.left();
    for (const auto& [colour, text] : {std::pair{kRxColour, QString(u8"Received loss % (수신)")},
                                       std::pair{kEchoColour, QString(u8"Echo loss % (에코)")},
                                       std::pair{kRttColour, QString(u8"Round trip ms (왕복)")}}) {
        p.setPen(QPen(colour, 2));
        p.drawLine(QPointF(lx, 12), QPointF(lx + 14, 12));
        p.setPen(Qt::black);
        p.drawText(QPointF(lx + 18, 16), text);
        // 14 for the line, 4 before the text, then 14 before the next entry.
        lx += 18 + fm.horizontalAdvance(text) + 14;
    }
    // One sample makes no pair, so the loops above drew nothing.
    if (m_history.size() < 2) {
        p.setPen(QColor(120, 120, 120));
        p.drawText(area, Qt::AlignCenter, u8"No test packets yet (아직 시험 패킷 없음)");
    }
}
