/*
 * Sets and reads the texts of Qt widgets, and merges rapid updates to labels and text panes so
 * that only the latest is drawn. A merged text waits in a keeper object, one entry per widget,
 * until a timer, a read of that widget or a flush shows it. A direct set first discards the
 * waiting text, and a read first shows it, so callers see their latest text although drawing lags
 * behind. The keeper's lists have no lock and belong to the user-interface thread.
 */
#include "platform/WidgetText.h"

#include "platform/Codepage.h"

#include <QAbstractButton>
#include <QBasicTimer>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
// A pane is rebuilt at most this often; a label once per pass of the event loop.
constexpr auto kPaneInterval = std::chrono::milliseconds(30);

void ApplyText(QWidget* widget, const QString& text)
{
    // Tested before the class, so a top-level widget gets its title set whatever its type. A child
    // of a class not listed here is left unchanged.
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
        // Panes hold bare line feeds; WidgetText turns them back into CR LF when reading.
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        pane->setPlainText(lines);
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        box->setTitle(text);
    }
}

// The kept texts of the user-interface thread and the timer that shows them.
class TextKeeper : public QObject
{
public:
    static TextKeeper* Instance()
    {
        // The pointer clears itself when the application deletes the keeper, so a later
        // application object gets a new one. Without an application the result is null, and
        // callers must check for it.
        static QPointer<TextKeeper> keeper;
        if (!keeper && QCoreApplication::instance()) {
            keeper = new TextKeeper;
            keeper->setParent(QCoreApplication::instance()); // goes with the application
        }
        return keeper;
    }

    void Keep(QWidget* widget, std::string_view cp949)
    {
        auto it = Find(widget);
        if (it != m_kept.end()) {
            // Only the text is replaced and the due time stays. Otherwise a steady stream of
            // updates would keep pushing the showing back.
            it->text.assign(cp949);
            return;
        }
        const Clock::time_point now = Clock::now();
        Clock::time_point due = now;
        if (qobject_cast<QPlainTextEdit*>(widget)) {
            auto shown = std::find_if(m_paneShown.begin(), m_paneShown.end(),
                                      [widget](const PaneShown& p) { return p.widget == widget; });
            // A pane shown at 100 ms and changed at 110 ms is due at 130 ms; changed at 200 ms, it
            // is due at once. Labels, and panes with no recorded showing, are also due at once.
            if (shown != m_paneShown.end())
                due = std::max(now, shown->at + kPaneInterval);
        }
        m_kept.push_back({widget, std::string(cp949), due});
        Arm(now);
    }

    void Show(const QWidget* widget)
    {
        auto it = Find(widget);
        if (it == m_kept.end())
            return;
        // The entry leaves the list before it is applied, because applying can run handlers that
        // change the list and invalidate the iterator.
        Kept kept = std::move(*it);
        m_kept.erase(it);
        Apply(kept);
    }

    void Drop(const QWidget* widget)
    {
        auto it = Find(widget);
        if (it != m_kept.end())
            m_kept.erase(it);
    }

    void ShowAll()
    {
        // Takes the whole list first, so handlers that keep new texts do not disturb the loop.
        std::vector<Kept> all = std::move(m_kept);
        m_kept.clear();
        for (Kept& kept : all)
            Apply(kept);
        m_timer.stop();
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != m_timer.timerId())
            return;
        // QBasicTimer repeats, so it is stopped here and started again below only if something
        // still waits.
        m_timer.stop();
        const Clock::time_point now = Clock::now();
        std::vector<Kept> due;
        // Moves the due entries to the tail while keeping their order: A due, B waiting, C due
        // becomes B, A, C. A and C are then taken out and shown.
        auto notDue = std::stable_partition(m_kept.begin(), m_kept.end(), [now](const Kept& k) { return k.due > now; });
        std::move(notDue, m_kept.end(), std::back_inserter(due));
        m_kept.erase(notDue, m_kept.end());
        // Showing a text may run handlers (EN_CHANGE) that keep new texts.
        for (Kept& kept : due)
            Apply(kept);
        // Reads the clock again, since showing the texts may have taken noticeable time.
        Arm(Clock::now());
    }

private:
    struct Kept
    {
        // Becomes null when the widget is destroyed, so a new widget at the same address cannot
        // inherit the old text.
        QPointer<QWidget> widget;
        std::string text;
        Clock::time_point due;
    };
    struct PaneShown
    {
        QPointer<QWidget> widget;
        Clock::time_point at;
    };

    std::vector<Kept>::iterator Find(const QWidget* widget)
    {
        return std::find_if(m_kept.begin(), m_kept.end(), [widget](const Kept& k) { return k.widget == widget; });
    }

    void Apply(const Kept& kept)
    {
        QWidget* widget = kept.widget;
        // The widget was destroyed while its text waited; the text is dropped.
        if (!widget)
            return;
        if (qobject_cast<QPlainTextEdit*>(widget)) {
            // Panes of ended dialogs are forgotten; the list stays as short as the panes shown.
            std::erase_if(m_paneShown, [](const PaneShown& p) { return !p.widget; });
            // Records when this pane was shown, which Keep uses to space out the next showing.
            // Texts set directly through SetWidgetText do not pass here and leave the record as it
            // was.
            auto shown = std::find_if(m_paneShown.begin(), m_paneShown.end(),
                                      [widget](const PaneShown& p) { return p.widget == widget; });
            if (shown == m_paneShown.end())
                m_paneShown.push_back({widget, Clock::now()});
            else
                shown->at = Clock::now();
        }
        ApplyText(widget, Cp949ToQString(kept.text));
    }

    // Runs the timer until the earliest kept text is due (0 ms: the next pass).
    void Arm(Clock::time_point now)
    {
        if (m_kept.empty())
            return;
        Clock::time_point earliest = m_kept.front().due;
        for (const Kept& k : m_kept)
            earliest = std::min(earliest, k.due);
        // Rounded up, so 12.3 ms becomes 13: rounding down could fire the timer before anything is
        // due. A due time already past gives 0.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(earliest - now, Clock::duration::zero()));
        // A running timer that fires early enough is left alone. m_armedFor counts only while the
        // timer is active, so its old value after a stop does no harm.
        if (m_timer.isActive() && m_armedFor <= earliest)
            return;
        m_armedFor = earliest;
        m_timer.start(static_cast<int>(ms.count()), Qt::PreciseTimer, this);
    }

    std::vector<Kept> m_kept;
    std::vector<PaneShown> m_paneShown;
    QBasicTimer m_timer;
    Clock::time_point m_armedFor{};
};
} // namespace

void platform::SetWidgetText(QWidget* widget, const QString& text)
{
    if (!widget)
        return;
    // Without this, an older waiting text would later overwrite the one set here.
    if (TextKeeper* keeper = TextKeeper::Instance())
        keeper->Drop(widget);
    ApplyText(widget, text);
}

void platform::SetWidgetTextCoalesced(QWidget* widget, std::string_view cp949)
{
    if (!widget)
        return;
    TextKeeper* keeper = TextKeeper::Instance();
    // Only labels and panes inside a window are merged. Titles, buttons, edit fields and group
    // boxes change at once, as does everything when no application object exists.
    const bool traffic =
        !widget->isWindow() && (qobject_cast<QLabel*>(widget) || qobject_cast<QPlainTextEdit*>(widget));
    if (!keeper || !traffic) {
        SetWidgetText(widget, Cp949ToQString(cp949));
        return;
    }
    keeper->Keep(widget, cp949);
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
    // Brings the widget up to date first, so a read straight after a coalesced set returns the new
    // text. This means that reading can repaint the widget and run its change handlers.
    if (TextKeeper* keeper = TextKeeper::Instance())
        keeper->Show(widget);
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
        // "a\nb" in the pane is returned as "a\r\nb", the reverse of the conversion in ApplyText.
        lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        return lines;
    }
    if (auto* box = qobject_cast<const QGroupBox*>(widget))
        return box->title();
    return {};
}
