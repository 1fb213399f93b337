// The link figures written out: JSON that parses with the names scripts read, CSV with one
// row per figure and per sample.
#include "link/LinkExport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <sstream>

using namespace linkstats;

namespace {
// Two positions of three arrive and both are echoed 30 ms later; a sample every 2 s.
void Feed(LinkMonitor& link)
{
    // Sends at 0, 2500 and 5000 ms, echoes at 30 and 5030 ms. The position left out is the middle
    // one because the receiver sees a gap only once a later position arrives; with the last one
    // left out it would have no loss to count.
    for (std::uint32_t k = 0; k < 3; ++k) {
        const auto packet = MakeTestPacket(TestPayloadAt(k));
        link.OnTestPacketSent(packet, 2500.0 * k);
        if (k != 1)
            link.OnPacketReceived(packet, 2500.0 * k + 30.0);
    }
}

TEST(LinkExport, JsonCarriesTheFiguresByName)
{
    LinkMonitor link;
    Feed(link);
    const QByteArray json = QByteArray::fromStdString(LinkJson(link.Figures(6000.0), link.History()));
    QJsonParseError error{};
    const QJsonObject root = QJsonDocument::fromJson(json, &error).object();
    // Stops at a parse error: root would then be an empty object, and the lookups below would
    // yield defaults such as 0 and hide the cause.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();

    const QJsonObject rx = root["receiver"].toObject();
    EXPECT_EQ(rx["received"].toInt(), 2);
    EXPECT_EQ(rx["lost"].toInt(), 1);
    EXPECT_EQ(rx["first_seq"].toInt(), 0);
    EXPECT_EQ(rx["last_seq"].toInt(), 2);
    // One lost out of 2 received + 1 lost: 100 / 3.
    EXPECT_NEAR(rx["loss_pct"].toDouble(), 33.333, 1e-3);
    ASSERT_EQ(rx["loss_ci95"].toArray().size(), 2);
    EXPECT_LT(rx["loss_ci95"].toArray()[0].toDouble(), 33.333);

    const QJsonObject tx = root["sender"].toObject();
    EXPECT_EQ(tx["sent"].toInt(), 3);
    EXPECT_EQ(tx["received"].toInt(), 2);
    EXPECT_EQ(tx["lost"].toInt(), 1);
    EXPECT_NEAR(tx["rtt_ms"].toObject()["median"].toDouble(), 30.0, 0.5);
    EXPECT_EQ(root["history"].toArray().size(), static_cast<qsizetype>(link.History().size()));
}

TEST(LinkExport, CsvHasFiguresThenHistory)
{
    LinkMonitor link;
    Feed(link);
    std::istringstream csv(LinkCsv(link.Figures(6000.0), link.History()));
    std::string line;
    std::getline(csv, line);
    EXPECT_EQ(line, "figure,value");
    int figures = 0;
    // The blank line ends the figures and is consumed by this loop, so the next getline reads the
    // header of the history.
    while (std::getline(csv, line) && !line.empty()) {
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 1) << line;
        ++figures;
        if (line.rfind("rx_lost,", 0) == 0) {
            EXPECT_EQ(line, "rx_lost,1");
        }
    }
    EXPECT_GT(figures, 20);
    std::getline(csv, line);
    EXPECT_EQ(line, "t_s,rx_loss_pct,echo_loss_pct,rtt_mean_ms");
    std::size_t samples = 0;
    while (std::getline(csv, line))
        ++samples;
    EXPECT_EQ(samples, link.History().size());
}

TEST(LinkExport, IntervalLossOfTwoSamples)
{
    // Arguments are received and lost of the earlier sample, then of the later one: 8 more
    // received and 2 more lost give 2 / 10 = 20 %.
    EXPECT_DOUBLE_EQ(IntervalLossPct(10, 0, 18, 2), 20.0);
    EXPECT_EQ(IntervalLossPct(10, 2, 10, 2), -1.0); // nothing decided in between
    EXPECT_EQ(IntervalLossPct(10, 5, 12, 3), -1.0); // a late echo lowered the lost count
}
} // namespace
