#include "linkui/LinkStatsWindow.h"

#include "link/LinkExport.h"
#include "link/LinkMonitor.h"
#include "linkui/ExportFile.h"
#include "linkui/LossRttPlot.h"
#include "platform/core/Codepage.h"
#include "platform/core/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

using linkstats::EchoFigures;
using linkstats::LinkFigures;
using linkstats::LinkMonitor;
using linkstats::LossEstimate;
using linkstats::ReceiverFigures;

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

// Where the window opens: beside its owner (right, else left) when it fits on the owner's
// screen, else centred on it, and always wholly on the screen. Rectangles are frames (what
// the window manager draws); a window's own frame is guessed from its owner's.
QRect PlaceBeside(const QRect& owner, const QSize& frame, const QRect& room)
{
    constexpr int kGap = 8;
    QRect placed(QPoint(owner.right() + 1 + kGap, owner.top()), frame);
    if (placed.right() > room.right()) {
        placed.moveRight(owner.left() - 1 - kGap);
        if (placed.left() < room.left())
            placed.moveCenter(owner.center());
    }
    placed.moveLeft(std::max(room.left(), std::min(placed.left(), room.right() + 1 - placed.width())));
    placed.moveTop(std::max(room.top(), std::min(placed.top(), room.bottom() + 1 - placed.height())));
    return placed;
}

// A window of the dialog that owns it (a child widget of window type Qt::Dialog, shown
// non-modal): Qt's modality lets the children of the modal main dialog take input, and for
// this type Qt's X11 layer sets WM_TRANSIENT_FOR to the dialog, so the window manager keeps
// it above the dialog (a plain Qt::Window gets no such hint). A window without a parent
// would be blocked by the modal dialog and stacked anywhere.
class LinkStatsWindow : public QWidget
{
public:
    // Whether this window shows that monitor for that owner.
    bool Shows(const LinkMonitor& monitor, const QWidget* owner) const
    {
        return &m_monitor == &monitor && parentWidget() == owner;
    }

    LinkStatsWindow(LinkMonitor& monitor, double (*clockMs)(), QWidget* owner)
        : QWidget(owner, owner != nullptr ? Qt::Dialog : Qt::WindowFlags()), m_monitor(monitor), m_clockMs(clockMs)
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

        auto* reset = new QPushButton("&Reset", this);
        auto* save = new QPushButton("&Save...", this);
        auto* close = new QPushButton("&Close", this);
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

    // Before the first show: the window's place beside its owner.
    void PlaceOnOpen()
    {
        QWidget* owner = parentWidget();
        if (owner == nullptr)
            return;
        adjustSize();
        const QRect ownerFrame = owner->frameGeometry();
        const QRect ownerClient = owner->geometry();
        const QMargins frame(ownerClient.left() - ownerFrame.left(), ownerClient.top() - ownerFrame.top(),
                             ownerFrame.right() - ownerClient.right(), ownerFrame.bottom() - ownerClient.bottom());
        const QScreen* screen = owner->screen();
        const QRect room = screen != nullptr ? screen->availableGeometry() : ownerFrame;
        // A window larger than the screen shrinks to it (the plot takes what is left).
        const QSize most = room.size().shrunkBy(frame);
        resize(size().boundedTo(most));
        const QRect placed = PlaceBeside(ownerFrame, size().grownBy(frame), room);
        setGeometry(placed.marginsRemoved(frame));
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

protected:
    // Escape closes this window, like a dialog's; the key goes no further, so the main
    // dialog (which would end the program on it) never sees it.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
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
        const std::string text =
            json ? linkstats::LinkJson(f, m_monitor.History()) : linkstats::LinkCsv(f, m_monitor.History());
        if (const std::string why = WriteExportFile(QFile::encodeName(path).toStdString(), text); !why.empty()) {
            // Through the system's message box, as every failure the operator must see.
            const QString message = QString::fromUtf8(u8"Could not save (저장 실패) %1: %2")
                                        .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(why.c_str()));
            MessageBoxA(nullptr, QStringToCp949(message).c_str(), "Link statistics", MB_OK | MB_ICONWARNING);
        }
    }

    LinkMonitor& m_monitor;
    double (*m_clockMs)();
    LossRttPlot* m_plot = nullptr;
    std::map<std::string, QLabel*> m_values;
};

QPointer<LinkStatsWindow> g_window;
} // namespace

void ShowLinkStatsWindow(LinkMonitor& monitor, double (*clockMs)(), QWidget* owner)
{
    // A closed window is deleted later, from the event loop: until then it is still here but
    // must not be shown again (it would vanish under the operator's eyes); nor is a window
    // reused for another monitor or owner (it would read a monitor that may be gone).
    // Deleted at once, not later: its refresh timer would still fire in a nested event loop
    // (a file dialog's) until a later deletion came round. Called from the dialog's menu
    // handler, never from inside the window itself.
    if (!g_window.isNull() && (!g_window->isVisible() || !g_window->Shows(monitor, owner)))
        delete g_window.data();
    if (g_window.isNull()) {
        g_window = new LinkStatsWindow(monitor, clockMs, owner);
        g_window->PlaceOnOpen();
        // A window left open when the program ends goes with it.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, g_window.data(), &QWidget::close);
    }
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
}
