// The raw-data panes through the real dialog: ten lines at most, the counters and their
// Clear buttons, and setting-mode lines shown as text.
#include "tests/support/MainDialogFixture.h"

#include <QLineEdit>

namespace apptest {
namespace {
using AppMonitorThreaded = MainDialogTest;

TEST_F(AppMonitorThreaded, PaneShowsTheLastTenLines)
{
    Run([&] {
        OpenPort();
        std::string expected;
        for (int i = 0; i < 11; ++i) {
            Ctrl<QLineEdit>(IDC_TEXT)->setText(QString::number(i % 10));
            Click(IDC_SEND);
            Wire(7);
        }
        // Lines 1..10 of 0..10; line 0 ("0") has scrolled out, line 10 is "0" again.
        for (int i = 1; i < 11; ++i)
            expected += "02 16 03 3" + std::to_string(i % 10) + " 0D 0A 03 \r\n";
        EXPECT_EQ(Text(IDC_TX_PANE), expected);
        EXPECT_EQ(Text(IDC_TX_COUNT), "11");
        EXPECT_EQ(dlg.m_strTxLines[10].Bytes(), "");
    });
}

TEST_F(AppMonitorThreaded, ClearResetsOnlyItsCounter)
{
    Run([&] {
        OpenPort();
        Click(IDC_LED1_ON);
        FarEndSends({0x02, 0x15, 0x02, 0x01, 0x01, 0x03}, [&] { return dlg.m_nRxCount == 1; });
        const std::string txPane = Text(IDC_TX_PANE), rxPane = Text(IDC_RX_PANE);
        Click(IDC_CLEAR_TX);
        EXPECT_EQ(Text(IDC_TX_COUNT), "0");
        EXPECT_EQ(Text(IDC_RX_COUNT), "1");
        Click(IDC_CLEAR_RX);
        EXPECT_EQ(Text(IDC_RX_COUNT), "0");
        EXPECT_EQ(dlg.m_nTxCount, 0);
        EXPECT_EQ(dlg.m_nRxCount, 0);
        EXPECT_EQ(Text(IDC_TX_PANE), txPane);
        EXPECT_EQ(Text(IDC_RX_PANE), rxPane);
        // Counting goes on from 0.
        Click(IDC_LED1_OFF);
        EXPECT_EQ(Text(IDC_TX_COUNT), "1");
    });
}

TEST_F(AppMonitorThreaded, SettingModeShowsLinesAsText)
{
    Run([&] {
        OpenPort();
        Click(IDC_LED1_ON);
        Click(IDC_READ);
        EXPECT_EQ(Wire(9), (Bytes{0x02, 0x15, 0x02, 0x01, 0x01, 0x03, '$', '?', '\r'}));
        EXPECT_EQ(dlg.m_strTxLines[9].Bytes(), "$?\r\n");
        EXPECT_EQ(Text(IDC_TX_COUNT), "1"); // the request is not counted

        // LF is dropped; an empty line shows as an empty line.
        FarEndSends({'O', 'K', '\r', '\n', '\r'}, [&] { return dlg.m_strRxLines[8].Bytes() == "OK\r\n"; });
        EXPECT_EQ(dlg.m_strRxLines[9].Bytes(), "\r\n");

        // A line of 250 bytes keeps its last 200.
        Bytes longLine;
        for (int i = 0; i < 250; ++i)
            longLine.push_back(static_cast<unsigned char>('A' + i % 26));
        std::string last200(longLine.end() - 200, longLine.end());
        longLine.push_back('\r');
        FarEndSends(longLine, [&] { return dlg.m_strRxLines[9].Bytes() == last200 + "\r\n"; });
    });
}

TEST_F(AppMonitorThreaded, BytesPendingBeforeReadSpoilTheFirstReply)
{
    Run([&] {
        OpenPort();
        FarEndSends(Bytes(30, 'x'), [&] { return g_nRxLen == 30; });
        Click(IDC_READ);
        Reply("%ID007");
        EXPECT_EQ(dlg.m_nId, 255u);
        EXPECT_EQ(dlg.m_strRxLines[8].Bytes(), std::string(30, 'x') + "%ID007\r\n");
        Reply("%ID007");
        EXPECT_EQ(dlg.m_nId, 7u);
    });
}
} // namespace
} // namespace apptest
