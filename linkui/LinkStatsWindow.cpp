#include "linkui/LinkStatsWindow.h"

#include "link/LinkExport.h"
#include "link/LinkMonitor.h"
#include "linkui/LossRttPlot.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <map>
#include <string>

namespace {
QString Pct(double v)
{
    return QString::number(v, 'f', 2) + " %";
}

QString Interval(const LossEstimate& e)
{
    return QString::number(e.low, 'f', 2) + QString::fromUtf8(u8" – ") + Pct(e.high);
}

QString Ms(double v)
{
    return QString::number(v, 'f', 1) + " ms";
}

class LinkStatsWindow : public QWidget
{
public:
    LinkStatsWindow(LinkMonitor& monitor, double (*clockMs)()) : m_monitor(monitor), m_clockMs(clockMs)
    {
        setObjectName("linkStatsWindow");
        setWindowTitle("Link statistics");
        setAttribute(Qt::WA_DeleteOnClose);

        auto* figures = new QHBoxLayout;
        figures->addWidget(
            Group(QString::fromUtf8(u8"Received stream (수신)"), {{"rx_received", "Received"},
                                                                  {"rx_lost", "Lost"},
                                                                  {"rx_loss", "Loss"},
                                                                  {"rx_ci", "Loss, 95% interval"},
                                                                  {"rx_corrupted", "Corrupted"},
                                                                  {"rx_duplicates", "Duplicates"},
                                                                  {"rx_out_of_order", "Out of order"},
                                                                  {"rx_stray", "Stray"},
                                                                  {"rx_runs", "Longest loss run (runs)"},
                                                                  {"rx_positions", "Positions (sessions)"},
                                                                  {"rx_rate", "Arrivals per minute"}}));
        figures->addWidget(
            Group(QString::fromUtf8(u8"Echoed test packets (에코)"), {{"echo_sent", "Sent"},
                                                                      {"echo_received", "Echoed"},
                                                                      {"echo_lost", "Lost"},
                                                                      {"echo_pending", "Awaited"},
                                                                      {"echo_loss", "Loss"},
                                                                      {"echo_ci", "Loss, 95% interval"},
                                                                      {"echo_rtt_min", "Round trip, min"},
                                                                      {"echo_rtt_median", "Round trip, median"},
                                                                      {"echo_rtt_p95", "Round trip, 95%"},
                                                                      {"echo_rtt_max", "Round trip, max"}}));

        m_plot = new LossRttPlot(this);

        auto* reset = new QPushButton("Reset", this);
        auto* save = new QPushButton("Save...", this);
        auto* close = new QPushButton("Close", this);
        connect(reset, &QPushButton::clicked, this, [this] {
            m_monitor.Reset();
            Refresh();
        });
        connect(save, &QPushButton::clicked, this, [this] { Save(); });
        connect(close, &QPushButton::clicked, this, &QWidget::close);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(reset);
        buttons->addWidget(save);
        buttons->addStretch();
        buttons->addWidget(close);

        auto* layout = new QVBoxLayout(this);
        layout->addLayout(figures);
        layout->addWidget(m_plot, 1);
        layout->addLayout(buttons);

        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { Refresh(); });
        timer->start(500);
        Refresh();
    }

    void Refresh()
    {
        const double now = m_clockMs();
        m_monitor.Tick(now);
        const LinkFigures f = m_monitor.Figures(now);
        const ReceiverFigures& r = f.receiver;
        const EchoFigures& e = f.echo;
        Set("rx_received", QString::number(r.received));
        Set("rx_lost", QString::number(r.lost));
        Set("rx_loss", r.received + r.lost != 0 ? Pct(r.loss.pct) : "-");
        Set("rx_ci", r.received + r.lost != 0 ? Interval(r.loss) : "-");
        Set("rx_corrupted", QString::number(r.corrupted));
        Set("rx_duplicates", QString::number(r.duplicates));
        Set("rx_out_of_order", QString::number(r.outOfOrder));
        Set("rx_stray", QString::number(r.stray));
        Set("rx_runs", QString("%1 (%2)").arg(r.longestLostRun).arg(r.lostRuns));
        Set("rx_positions",
            r.sessions != 0 ? QString("%1 – %2 (%3)").arg(r.firstSeq).arg(r.lastSeq).arg(r.sessions) : "-");
        Set("rx_rate", QString::number(r.arrivalsPerMinute, 'f', 1));
        Set("echo_sent", QString::number(e.sent));
        Set("echo_received", QString::number(e.received));
        Set("echo_lost", QString::number(e.lost));
        Set("echo_pending", QString::number(e.pending));
        const bool decided = e.sent > e.pending;
        Set("echo_loss", decided ? Pct(e.loss.pct) : "-");
        Set("echo_ci", decided ? Interval(e.loss) : "-");
        const bool rtt = e.rtt.count != 0;
        Set("echo_rtt_min", rtt ? Ms(e.rtt.min) : "-");
        Set("echo_rtt_median", rtt ? Ms(e.rtt.median) : "-");
        Set("echo_rtt_p95", rtt ? Ms(e.rtt.p95) : "-");
        Set("echo_rtt_max", rtt ? Ms(e.rtt.max) : "-");
        m_plot->SetHistory(m_monitor.History());
    }

private:
    QGroupBox* Group(const QString& title, const std::vector<std::pair<const char*, const char*>>& rows)
    {
        auto* box = new QGroupBox(title, this);
        auto* grid = new QGridLayout(box);
        int row = 0;
        for (const auto& [name, caption] : rows) {
            grid->addWidget(new QLabel(QString(caption) + ":", box), row, 0);
            auto* value = new QLabel(box);
            value->setObjectName(name);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            grid->addWidget(value, row, 1);
            m_values[name] = value;
            ++row;
        }
        grid->setColumnStretch(1, 1);
        return box;
    }

    void Set(const char* name, const QString& text) { m_values.at(name)->setText(text); }

    void Save()
    {
        QString filter;
        QString path = QFileDialog::getSaveFileName(this, "Save link statistics", "link-statistics.csv",
                                                    "CSV (*.csv);;JSON (*.json)", &filter);
        if (path.isEmpty())
            return;
        const bool json = path.endsWith(".json", Qt::CaseInsensitive) ||
                          (!path.endsWith(".csv", Qt::CaseInsensitive) && filter.startsWith("JSON"));
        const double now = m_clockMs();
        const LinkFigures f = m_monitor.Figures(now);
        const std::string text = json ? LinkJson(f, m_monitor.History()) : LinkCsv(f, m_monitor.History());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
            QMessageBox::warning(this, "Link statistics",
                                 QString::fromUtf8(u8"Could not save (저장 실패): ") + file.errorString());
        }
    }

    LinkMonitor& m_monitor;
    double (*m_clockMs)();
    LossRttPlot* m_plot = nullptr;
    std::map<std::string, QLabel*> m_values;
};

QPointer<LinkStatsWindow> g_window;
} // namespace

void ShowLinkStatsWindow(LinkMonitor& monitor, double (*clockMs)())
{
    if (g_window.isNull()) {
        g_window = new LinkStatsWindow(monitor, clockMs);
        // A window left open when the program ends goes with it.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, g_window.data(), &QWidget::close);
    }
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
}
