// Traffic texts (counters, panes) are shown at most every so often: the first change of a
// quiet widget shows at once, later ones within the interval are kept, and the newest kept
// one shows when the interval has passed. Reads through the platform never see the delay.
#include "platform/mfc/WidgetText.h"

#include "platform/mfc/RepaintPace.h"

#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {
struct IntervalCase
{
    const char* name;
    bool pane;
    int intervalMs;
};

class WidgetTextInterval : public testing::TestWithParam<IntervalCase>
{
protected:
    // The case's interval for both kinds of widget, with the program's repaint slack; a widget
    // takes its interval when it first gets a traffic text.
    void SetUp() override
    {
        platform::RepaintCadence cadence = m_programs;
        cadence.paneText = cadence.labelText = std::chrono::milliseconds(GetParam().intervalMs);
        platform::SetRepaintCadence(cadence);
    }
    void TearDown() override { platform::SetRepaintCadence(m_programs); }

    // A child, as the controls of a dialog are (a window's text is its title).
    std::unique_ptr<QWidget> Make()
    {
        if (GetParam().pane)
            return std::make_unique<QPlainTextEdit>(&m_parent);
        return std::make_unique<QLabel>(&m_parent);
    }
    static QString Shown(QWidget* w)
    {
        if (auto* pane = qobject_cast<QPlainTextEdit*>(w))
            return pane->toPlainText();
        return static_cast<QLabel*>(w)->text();
    }

    const platform::RepaintCadence m_programs = platform::CurrentRepaintCadence();
    QWidget m_parent;
};

// A program that gives no figures gets every text at once, as it gets every repaint.
TEST_P(WidgetTextInterval, WithoutFiguresEveryTextShowsAtOnce)
{
    platform::SetRepaintCadence({});
    auto widget = Make();
    for (const char* text : {"1", "2", "3"}) {
        platform::SetWidgetTextCoalesced(widget.get(), text);
        EXPECT_EQ(Shown(widget.get()), text);
    }
}

TEST_P(WidgetTextInterval, FirstChangeAtOnceThenTheNewestWhenTheIntervalHasPassed)
{
    auto widget = Make();
    platform::SetWidgetTextCoalesced(widget.get(), "1");
    EXPECT_EQ(Shown(widget.get()), "1");
    platform::SetWidgetTextCoalesced(widget.get(), "2");
    platform::SetWidgetTextCoalesced(widget.get(), "3");
    EXPECT_EQ(Shown(widget.get()), "1") << "kept until the interval has passed";

    // The newest shows by itself, without any further change.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(widget.get()) == "3"; }, 20 * GetParam().intervalMs));

    // Quiet for longer than the interval: the next change shows at once again.
    QTest::qWait(2 * GetParam().intervalMs);
    platform::SetWidgetTextCoalesced(widget.get(), "4");
    EXPECT_EQ(Shown(widget.get()), "4");
}

// A repaint shows a kept text whose interval is about to pass, so that it is in the picture
// being painted; one kept just now stays kept.
TEST_P(WidgetTextInterval, ARepaintShowsTheTextsThatAreNearlyDue)
{
    auto widget = Make();
    const auto start = std::chrono::steady_clock::now();
    platform::SetWidgetTextCoalesced(widget.get(), "1");
    platform::SetWidgetTextCoalesced(widget.get(), "2");
    platform::ShowDueWidgetTexts();
    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(GetParam().intervalMs / 2)) {
        EXPECT_EQ(Shown(widget.get()), "1") << "not nearly due yet";
    }

    // Without running the event loop, so that the keeper's own timer cannot show it.
    std::this_thread::sleep_for(std::chrono::milliseconds(GetParam().intervalMs - 5));
    platform::ShowDueWidgetTexts();
    EXPECT_EQ(Shown(widget.get()), "2");
}

TEST_P(WidgetTextInterval, ReadsThroughThePlatformSeeTheNewestText)
{
    auto widget = Make();
    platform::SetWidgetTextCoalesced(widget.get(), "a");
    platform::SetWidgetTextCoalesced(widget.get(), "b\r\nc");
    // CR LF as the system holds lines; a label shows them as they are.
    EXPECT_EQ(platform::WidgetText(widget.get()), "b\r\nc");
    EXPECT_EQ(Shown(widget.get()), GetParam().pane ? "b\nc" : "b\r\nc");
}

TEST_P(WidgetTextInterval, ADirectSetDropsTheKeptText)
{
    auto widget = Make();
    platform::SetWidgetTextCoalesced(widget.get(), "a");
    platform::SetWidgetTextCoalesced(widget.get(), "kept");
    platform::SetWidgetText(widget.get(), "direct");
    QTest::qWait(3 * GetParam().intervalMs);
    EXPECT_EQ(Shown(widget.get()), "direct");
}

TEST_P(WidgetTextInterval, AWidgetDestroyedWithATextKeptIsForgotten)
{
    auto widget = Make();
    platform::SetWidgetTextCoalesced(widget.get(), "a");
    platform::SetWidgetTextCoalesced(widget.get(), "kept");
    widget.reset();
    QTest::qWait(3 * GetParam().intervalMs); // the keeper's timer finds nothing to show
    auto other = Make();
    platform::SetWidgetTextCoalesced(other.get(), "fresh");
    EXPECT_EQ(Shown(other.get()), "fresh");
}

// A label on screen takes its newest text when it is painted: texts set between two
// paints were never seen, so Qt's label is not set for them.
class WidgetTextOnScreen : public testing::Test
{
protected:
    void SetUp() override
    {
        m_window.resize(200, 60);
        m_label = new QLabel(QStringLiteral("0"), &m_window);
        m_label->resize(120, 20);
        // Installed before the platform sees the label, so it runs after the platform's
        // filter: it sees the text each paint shows.
        m_label->installEventFilter(&m_paints);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_paints.shown.isEmpty(); }, 5000));
        m_paints.shown.clear();
    }

    struct PaintRecorder : QObject
    {
        QStringList shown;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                shown.append(static_cast<QLabel*>(watched)->text());
            return false;
        }
    };

    QWidget m_window;
    QLabel* m_label = nullptr;
    PaintRecorder m_paints;
};

TEST_F(WidgetTextOnScreen, ABurstIsPaintedOnceWithTheNewestText)
{
    for (int i = 1; i <= 50; ++i)
        platform::SetWidgetTextCoalesced(m_label, std::to_string(i));
    EXPECT_EQ(m_label->text(), "0") << "set when painted, not before";

    // No read through the platform: the label asks for its own paint.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_paints.shown.isEmpty(); }, 5000));
    EXPECT_EQ(m_paints.shown.front(), "50");
    EXPECT_EQ(m_label->text(), "50");

    // The next burst after that paint is painted too.
    platform::SetWidgetTextCoalesced(m_label, "51");
    platform::SetWidgetTextCoalesced(m_label, "52");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_paints.shown.contains("52"); }, 5000));
    EXPECT_FALSE(m_paints.shown.contains("51"));
}

TEST_F(WidgetTextOnScreen, ReadsAndHidingShowTheNewestTextAtOnce)
{
    platform::SetWidgetTextCoalesced(m_label, "read");
    EXPECT_EQ(platform::WidgetText(m_label), "read");
    EXPECT_EQ(m_label->text(), "read");

    // Hidden before its paint: no paint follows, so it takes the text as it hides.
    platform::SetWidgetTextCoalesced(m_label, "hidden");
    m_label->hide();
    EXPECT_EQ(m_label->text(), "hidden");
}

// A pane's text is replaced in place rather than by setPlainText (which rebuilds the whole
// document), and must leave what setPlainText leaves: the same picture, the cursor at the
// start and in view, no undo history, unmodified. The reference pane gets setPlainText.
struct PaneCase
{
    const char* name;
    bool scrolledAndSelected; // the operator scrolled down and selected text first
    const char* before;
    const char* after;
};

class PaneReplace : public testing::TestWithParam<PaneCase>
{
};

TEST_P(PaneReplace, LeavesWhatSetPlainTextLeaves)
{
    QWidget window;
    window.resize(420, 120);
    QPlainTextEdit pane(&window), reference(&window);
    for (QPlainTextEdit* p : {&pane, &reference}) {
        p->resize(200, 100);
        p->setFocusPolicy(Qt::NoFocus); // neither shows a focus frame or a blinking cursor
        p->setPlainText(QString::fromLatin1(GetParam().before));
    }
    reference.move(210, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    if (GetParam().scrolledAndSelected) {
        for (QPlainTextEdit* p : {&pane, &reference}) {
            QTextCursor cursor = p->textCursor();
            cursor.movePosition(QTextCursor::End);
            cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
            p->setTextCursor(cursor);
        }
    }

    platform::SetWidgetText(&pane, QString::fromLatin1(GetParam().after));
    QString lines = QString::fromLatin1(GetParam().after);
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    reference.setPlainText(lines);

    EXPECT_EQ(pane.toPlainText(), reference.toPlainText());
    EXPECT_EQ(pane.textCursor().position(), reference.textCursor().position());
    EXPECT_FALSE(pane.textCursor().hasSelection());
    EXPECT_EQ(pane.verticalScrollBar()->value(), reference.verticalScrollBar()->value());
    EXPECT_EQ(pane.document()->isUndoAvailable(), reference.document()->isUndoAvailable());
    EXPECT_EQ(pane.document()->isModified(), reference.document()->isModified());
    EXPECT_EQ(pane.grab().toImage(), reference.grab().toImage());
}

INSTANTIATE_TEST_SUITE_P(Traffic, PaneReplace,
                         testing::Values(PaneCase{"FreshPane", false, "", "C0 00 FF\r\n02 15\r\n"},
                                         PaneCase{"ScrolledWithASelection", true,
                                                  "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16",
                                                  "A1\r\nB2\r\nC3\r\nD4\r\nE5\r\nF6\r\nA7\r\nB8\r\nC9\r\nD0\r\n"},
                                         PaneCase{"Emptied", true, "1\n2\n3", ""}),
                         [](const testing::TestParamInfo<PaneCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Traffic, WidgetTextInterval,
                         testing::Values(IntervalCase{"Label", false, 40}, IntervalCase{"Pane", true, 100}),
                         [](const testing::TestParamInfo<IntervalCase>& info) { return std::string(info.param.name); });
} // namespace
