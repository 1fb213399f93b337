// The plot of the "Link statistics" window: loss per interval (received stream and echoes,
// in %, left axis) and mean round-trip time (ms, right axis) over the test's time, drawn
// with QPainter from the monitor's history.
#pragma once

#include "link/LinkMonitor.h"

#include <QWidget>

#include <vector>

class LossRttPlot : public QWidget
{
public:
    explicit LossRttPlot(QWidget* parent = nullptr);
    void SetHistory(const std::vector<linkstats::LinkSample>& history);
    QSize sizeHint() const override { return {560, 220}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<linkstats::LinkSample> m_history;
};
