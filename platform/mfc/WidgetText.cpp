#include "platform/mfc/WidgetText.h"

#include "platform/core/Codepage.h"
#include "platform/mfc/RepaintPace.h"

#include <QAbstractButton>
#include <QBasicTimer>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
// A kept text's own timer fires this long after its interval has passed, and a repaint
// shows one whose interval passes within this long: so a pane that changes with the
// traffic is shown by the repaint that the same traffic asked for, in one wake-up of the
// event loop, instead of by a timer of its own a millisecond or two before that repaint.
// Twice the dialog's slack: its pictures keep their cadence within that slack either way,
// so two of them may come that much less than an interval apart.
Clock::duration RepaintSlack()
{
    return 2 * platform::CurrentRepaintCadence().slack;
}

// What setPlainText leaves (the text, no undo history, unmodified, the cursor at the start
// and in view), at a fraction of its cost: the received pane is rebuilt ten times a second,
// and setPlainText tore down and rebuilt the document's frames and formats every time,
// which was the largest single cost of the dialog at the line rate.
void ReplacePaneText(QPlainTextEdit& pane, const QString& lines)
{
    QTextDocument* document = pane.document();
    // The raw text, not toPlainText, which would turn no-break spaces into spaces.
    QString current = document->toRawText();
    current.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    if (current == lines)
        return;
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QTextCursor all(document);
    all.select(QTextCursor::Document);
    all.insertText(lines);
    document->setUndoRedoEnabled(undo);
    document->setModified(false);
    pane.setTextCursor(QTextCursor(document));
}

void ApplyText(QWidget* widget, const QString& text)
{
    if (widget->isWindow()) {
        widget->setWindowTitle(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(text);
    } else if (auto* pane = qobject_cast<QPlainTextEdit*>(widget)) {
        QString lines = text;
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        ReplacePaneText(*pane, lines);
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        box->setTitle(text);
    }
}

// The traffic texts of the user-interface thread: what is kept, and when each widget last
// showed a text. A widget shows a text at once when its last one is at least its interval
// old; otherwise the text is kept, and the newest kept text is shown when the interval
// has passed.
//
// A label on screen takes its newest text when it is painted instead: its dialog repaints
// at most ten times a second, and texts set between two paints were never seen, while
// setting one (accessibility, geometry, repaint bookkeeping) cost as much as laying it
// out. So a label is set exactly once per paint, with the newest count, and no timer of
// its own wakes the event loop.
class TextKeeper : public QObject
{
public:
    static TextKeeper* Instance()
    {
        static QPointer<TextKeeper> keeper;
        if (!keeper && QCoreApplication::instance()) {
            keeper = new TextKeeper;
            keeper->setParent(QCoreApplication::instance()); // goes with the application
        }
        return keeper;
    }

    // Returns false, keeping nothing, for a widget whose text is no traffic text (a window's
    // title, a button's caption): the caller sets that at once.
    bool Keep(QWidget* widget, std::string_view cp949)
    {
        Tracked* tracked = Find(widget);
        if (!tracked)
            tracked = Track(widget);
        if (!tracked)
            return false;
        Tracked& t = *tracked;
        if (t.atPaint && widget->isVisible()) {
            KeepForPaint(t, cp949);
            return true;
        }
        if (t.kept) {
            t.kept->assign(cp949);
            return true;
        }
        const Clock::time_point now = Clock::now();
        if (now - t.shownAt >= t.interval) {
            Show(t, cp949, now);
            return true;
        }
        t.kept = std::string(cp949);
        ArmTimer(now);
        return true;
    }

    // Shows a kept text now (before the widget is read through the platform).
    void ShowKept(const QWidget* widget)
    {
        if (Tracked* t = Find(widget); t && t->kept)
            ShowKeptOf(*t, Clock::now());
    }

    void Drop(const QWidget* widget)
    {
        if (Tracked* t = Find(widget))
            t->kept.reset();
    }

    // Shows the kept texts that are due now or within the slack (a repaint is starting).
    void ShowDue()
    {
        if (ShowDueTexts()) { // the timer may have been waiting for a text shown now
            m_timer.stop();
            ArmTimer(Clock::now());
        }
    }

    void ShowAll()
    {
        const Clock::time_point now = Clock::now();
        for (size_t i = 0; i < m_tracked.size(); ++i)
            if (m_tracked[i].kept)
                ShowKeptOf(m_tracked[i], now);
    }

protected:
    // A label takes its kept text as its paint begins; one that is hidden takes it at once,
    // as no paint may follow.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Paint && type != QEvent::Hide)
            return false;
        Tracked* t = Find(static_cast<QWidget*>(watched));
        if (!t)
            return false;
        t->paintRequested = false;
        if (!t->kept)
            return false;
        ShowKeptOf(*t, Clock::now());
        // Inside a paint the label's own repaint request is queued for later; this paint
        // already shows the new text, so a second one would only draw it again.
        if (type == QEvent::Paint)
            QCoreApplication::removePostedEvents(watched, QEvent::UpdateLater);
        return false;
    }

    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != m_timer.timerId())
            return;
        m_timer.stop();
        ShowDueTexts();
        std::erase_if(m_tracked, [](const Tracked& t) { return !t.widget; });
        ArmTimer(Clock::now());
    }

private:
    struct Tracked
    {
        QPointer<QWidget> widget;
        Clock::duration interval;
        std::optional<std::string> kept;
        Clock::time_point shownAt{};
        bool atPaint = false;        // a label: takes its kept text when painted while visible
        bool paintRequested = false; // asked to repaint for a kept text; not painted since
    };

    Tracked* Find(const QWidget* widget)
    {
        for (Tracked& t : m_tracked)
            if (t.widget == widget)
                return &t;
        return nullptr;
    }

    // Starts tracking a label or a pane (classified once, not on every text); null for any
    // other widget.
    Tracked* Track(QWidget* widget)
    {
        if (widget->isWindow())
            return nullptr;
        // A pane is rebuilt, and a label changed, at most this often.
        const platform::RepaintCadence& cadence = platform::CurrentRepaintCadence();
        Clock::duration interval;
        const bool label = qobject_cast<QLabel*>(widget) != nullptr;
        if (qobject_cast<QPlainTextEdit*>(widget))
            interval = std::chrono::duration_cast<Clock::duration>(cadence.paneText);
        else if (label)
            interval = std::chrono::duration_cast<Clock::duration>(cadence.labelText);
        else
            return nullptr;
        if (label)
            widget->installEventFilter(this);
        m_tracked.push_back({widget, interval, std::nullopt, {}, label, false});
        return &m_tracked.back();
    }

    // Shows every kept text whose interval has passed or passes within the slack: the
    // timer fires that much late, and a repaint takes those due that much early. Returns
    // whether it showed any.
    bool ShowDueTexts()
    {
        const Clock::time_point now = Clock::now();
        const Clock::duration slack = RepaintSlack();
        bool shown = false;
        // Showing may run handlers (EN_CHANGE) that keep texts and so grow m_tracked:
        // indices, not references, across the calls.
        for (size_t i = 0; i < m_tracked.size(); ++i) {
            Tracked& t = m_tracked[i];
            if (Timed(t) && now + slack - t.shownAt >= t.interval) {
                ShowKeptOf(t, now);
                shown = true;
            }
        }
        return shown;
    }

    // A kept text that waits for the timer rather than for a paint.
    static bool Timed(const Tracked& t) { return t.kept && !t.paintRequested; }

    void KeepForPaint(Tracked& t, std::string_view cp949)
    {
        if (t.kept)
            t.kept->assign(cp949);
        else
            t.kept = std::string(cp949);
        if (!t.paintRequested) {
            t.paintRequested = true;
            t.widget->update();
        }
    }

    void ShowKeptOf(Tracked& t, Clock::time_point now)
    {
        std::string text = std::move(*t.kept);
        t.kept.reset();
        Show(t, text, now);
    }

    void Show(Tracked& t, std::string_view cp949, Clock::time_point now)
    {
        t.shownAt = now;
        // May run handlers that keep texts and so grow m_tracked: t is not used after this.
        if (QWidget* widget = t.widget)
            ApplyText(widget, Cp949ToQString(cp949));
    }

    void ArmTimer(Clock::time_point now)
    {
        if (m_timer.isActive())
            return;
        Clock::time_point earliest = Clock::time_point::max();
        for (const Tracked& t : m_tracked)
            if (Timed(t))
                earliest = std::min(earliest, t.shownAt + t.interval);
        if (earliest == Clock::time_point::max())
            return;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
            std::max(earliest + RepaintSlack() - now, Clock::duration::zero()));
        m_timer.start(static_cast<int>(wait.count()), Qt::PreciseTimer, this);
    }

    std::vector<Tracked> m_tracked;
    QBasicTimer m_timer;
};
} // namespace

void platform::SetWidgetText(QWidget* widget, const QString& text)
{
    if (!widget)
        return;
    if (TextKeeper* keeper = TextKeeper::Instance())
        keeper->Drop(widget);
    ApplyText(widget, text);
}

void platform::SetWidgetTextCoalesced(QWidget* widget, std::string_view cp949)
{
    if (!widget)
        return;
    TextKeeper* keeper = TextKeeper::Instance();
    if (!keeper || !keeper->Keep(widget, cp949))
        SetWidgetText(widget, Cp949ToQString(cp949));
}

void platform::ShowDueWidgetTexts()
{
    if (TextKeeper* keeper = TextKeeper::Instance())
        keeper->ShowDue();
}

void platform::FlushWidgetTexts()
{
    if (TextKeeper* keeper = TextKeeper::Instance())
        keeper->ShowAll();
}

QString platform::WidgetText(const QWidget* widget)
{
    if (!widget)
        return {};
    if (TextKeeper* keeper = TextKeeper::Instance())
        keeper->ShowKept(widget);
    if (widget->isWindow())
        return widget->windowTitle();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (auto* pane = qobject_cast<const QPlainTextEdit*>(widget)) {
        QString lines = pane->toPlainText();
        lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        return lines;
    }
    if (auto* box = qobject_cast<const QGroupBox*>(widget))
        return box->title();
    return {};
}
