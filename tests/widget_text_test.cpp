// Traffic texts (counters, panes) are shown at most every so often: the first change of a
// quiet widget shows at once, later ones within the interval are kept, and the newest kept
// one shows when the interval has passed. Reads through the platform never see the delay.
#include "platform/WidgetText.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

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

    QWidget m_parent;
};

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

INSTANTIATE_TEST_SUITE_P(Traffic, WidgetTextInterval,
                         testing::Values(IntervalCase{"Label", false, 40}, IntervalCase{"Pane", true, 100}),
                         [](const testing::TestParamInfo<IntervalCase>& info) { return std::string(info.param.name); });
} // namespace
