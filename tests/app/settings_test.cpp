// Setting mode through the real dialog: the five "Write" lines, reply lines in any order
// with each condition's accepted and rejected cases, the EEPROM report once per complete
// set, "초기값", and a channel above 9 surviving a later "Write".
#include "tests/support/MainDialogFixture.h"

#include <QLineEdit>

namespace apptest {
namespace {
// Tests run their steps inside Run and talk to the dialog over the wire: Click and Reply drive it,
// Wired and Read take what it sent. Each request has to be taken off before the next comparison,
// or its bytes would lead the next result.
class AppSettingsThreaded : public MainDialogTest
{
protected:
    // Takes n bytes from the line and returns them as text, so n must be the exact length of the
    // lines expected. Five setting lines make 7 + 7 + 7 + 6 + 6 = 33.
    std::string Wired(size_t n)
    {
        const Bytes bytes = Wire(n);
        return {bytes.begin(), bytes.end()};
    }
    // Enters setting mode with "Read" and takes the request off the line.
    void Read()
    {
        Click(IDC_READ);
        EXPECT_EQ(Wired(3), "$?\r");
    }
    // The UTF-8 text of a report box, as the box shows it.
    static std::string Report(const char* id, const char* role, const char* da, const char* rp, const char* uart,
                              const char* channel)
    {
        // The match is exact: line ends are "\n\r" in that order, and 18 spaces close the text.
        // Callers pass ID, DA and RP as three digits, zeros included.
        return std::string("    !!! EEPROM Data !!!    \n\r\n\r ID: ") + id + "-" + role + "\n\rDA: " + da +
               "\n\rRP: " + rp + "\n\rUART:" + uart + "\n\rRF Frequency:" + channel + std::string(18, ' ');
    }
};

TEST_F(AppSettingsThreaded, WriteSendsFiveBareLines)
{
    Run([&] {
        OpenPort();
        Click(IDC_WRITE);
        EXPECT_EQ(Wired(33), "$ID255\r$DA255\r$RP000\r$CH15\r$SP4N\r");
        // The pane shows each line ending as "\r\n", while the wire carries a lone "\r".
        EXPECT_EQ(Text(IDC_TX_PANE), "$ID255\r\n$DA255\r\n$RP000\r\n$CH15\r\n$SP4N\r\n");
        // Setting lines leave the transmit counter at 0.
        EXPECT_EQ(Text(IDC_TX_COUNT), "0");
        EXPECT_EQ(dlg.m_nMode, MODE_SETTING);
        EXPECT_EQ(Title(), Cp949(u8"설정 모드:") + BaseTitle());
        EXPECT_EQ(Text(IDC_TX_TEST), "Tx Test(Run)");

        // Changed values, and the Master box ticked: still bare lines, never SLIP.
        Ctrl<QLineEdit>(IDC_ID)->setText("7");
        Click(IDC_CH_1);
        Click(IDC_RATE_38400);
        Click(IDC_PARITY_EVEN);
        Click(IDC_RP_DU);
        Click(IDC_RP_R1);
        Click(IDC_MASTER);
        Click(IDC_WRITE);
        // Numbers are padded to a fixed width, so 7 goes out as 007 and channel 1 as 01. RP is the
        // sum of the ticked boxes: DU 0x80 + R1 0x01 = 0x81 = 129.
        EXPECT_EQ(Wired(33), "$ID007\r$DA255\r$RP129\r$CH01\r$SP6E\r");
        EXPECT_EQ(Text(IDC_RP_VALUE), "0x81");
        // Nothing may follow the 33 bytes, which also rules out a closing frame byte.
        EXPECT_TRUE(WireNow().empty());
    });
}

TEST_F(AppSettingsThreaded, RepliesAcceptedOrIgnored)
{
    struct Case
    {
        std::string line;
        std::function<int(const CQuorvaneDlg&)> member;
        int expected; // -1: unchanged
    };
    auto id = [](const CQuorvaneDlg& d) { return static_cast<int>(d.m_nId); };
    auto da = [](const CQuorvaneDlg& d) { return static_cast<int>(d.m_nDa); };
    auto rp = [](const CQuorvaneDlg& d) { return d.m_nRpFlags; };
    auto ch = [](const CQuorvaneDlg& d) { return d.m_nChannel; };
    auto rate = [](const CQuorvaneDlg& d) { return d.m_nRate; };
    auto parity = [](const CQuorvaneDlg& d) { return d.m_nParity; };
    // The rate digit on the wire is one more than m_nRate: 6 is stored as 5 and 1 as 0, while 0
    // and 7 are refused. SP lines appear twice because one reply sets both rate and parity. Length
    // is strict too: two ID digits, three CH digits or a trailing space each reject the line.
    const Case cases[] = {
        {"%ID007", id, 7},   {"$ID199", id, 199},  {"%ID256", id, -1},   {"%ID300", id, -1},   {"%ID2A5", id, -1},
        {"%ID25", id, -1},   {"#ID012", id, -1},   {"x%ID012", id, -1},  {"%DA012", da, 12},   {"$DA255", da, 255},
        {"%DA256", da, -1},  {"%da012", da, -1},   {"%RP129", rp, 129},  {"$RP000", rp, 0},    {"%RP260", rp, -1},
        {"%CH03", ch, 3},    {"$CH00", ch, 0},     {"%CH20", ch, -1},    {"%CH0A", ch, -1},    {"%CH003", ch, -1},
        {"%SP6E", rate, 5},  {"%SP6E", parity, 2}, {"$SP1O", rate, 0},   {"$SP1O", parity, 1}, {"%SP1X", rate, -1},
        {"%SP7N", rate, -1}, {"%SP0N", rate, -1},  {"%SP4N ", rate, -1},
    };
    Run([&] {
        OpenPort();
        for (const Case& c : cases) {
            // A new read empties the report slots, so accepted replies from different cases never
            // add up to a full set. Without it the check for no boxes after the loop could fail.
            Read();
            // Taken per case because accepted values carry over: "%ID256" follows "$ID199", so the
            // ID must still be 199.
            const int before = c.member(dlg);
            Reply(c.line);
            EXPECT_EQ(c.member(dlg), c.expected < 0 ? before : c.expected) << c.line;
        }
        EXPECT_TRUE(driver.boxes.empty());
    });
}

TEST_F(AppSettingsThreaded, AcceptedReplyRewritesTheControls)
{
    Run([&] {
        OpenPort();
        Read();
        Reply("%RP129");
        EXPECT_TRUE(Checked(IDC_RP_DU));
        EXPECT_TRUE(Checked(IDC_RP_R1));
        for (int box : {IDC_RP_R7, IDC_RP_R6, IDC_RP_R5, IDC_RP_R4, IDC_RP_R3, IDC_RP_R2})
            EXPECT_FALSE(Checked(box)) << box;
        EXPECT_EQ(Text(IDC_RP_VALUE), "0x81");
        Reply("$SP5O");
        EXPECT_TRUE(Checked(IDC_RATE_19200));
        EXPECT_TRUE(Checked(IDC_PARITY_ODD));
        Reply("%CH04");
        EXPECT_TRUE(Checked(IDC_CH_4));
        Reply("%DA042");
        // The edit shows the number without the zeros of the reply, 042 as 42.
        EXPECT_EQ(Text(IDC_DA), "42");

        // Text typed into the message edit and not yet exchanged is replaced.
        Ctrl<QLineEdit>(IDC_TEXT)->setText("typed");
        Reply("%ID001");
        EXPECT_EQ(Text(IDC_ID), "1");
        EXPECT_EQ(Text(IDC_TEXT), "");
    });
}

TEST_F(AppSettingsThreaded, ReportOncePerCompleteSet)
{
    Run([&] {
        OpenPort();
        Read();
        // SP comes first and ID last here, so the report can't hang on a particular line closing
        // the set.
        for (const char* line : {"%SP4N", "$CH09", "%RP000", "%DA008"}) {
            Reply(line);
            EXPECT_TRUE(driver.boxes.empty()) << line;
        }
        Reply("$ID008");
        ASSERT_EQ(driver.boxes.size(), 1u);
        EXPECT_EQ(driver.boxes[0].text, Report("008", "Master", "008", "000", "9600 8-N-1", "219.225MHz"));
        EXPECT_EQ(driver.boxes[0].type & MB_TYPEMASK, MB_OK);
        // Both slots are back to the empty mark once the report has been shown.
        EXPECT_EQ(dlg.m_nEepId, protocol::kEepEmpty);
        EXPECT_EQ(dlg.m_nEepBaud, protocol::kEepEmpty);

        // The slots start again: a repeated reply overwrites, and the second report needs
        // all five replies once more.
        for (const char* line : {"%ID003", "%ID003", "%DA003", "%RP129", "%CH19"})
            Reply(line);
        EXPECT_EQ(driver.boxes.size(), 1u);
        Reply("%SP6E");
        ASSERT_EQ(driver.boxes.size(), 2u);
        EXPECT_EQ(driver.boxes[1].text, Report("003", "중계기", "003", "129", "38400 8-E-1", "219.000MHz"));
    });
}

TEST_F(AppSettingsThreaded, RoleWords)
{
    struct Case
    {
        const char* id;
        const char* da;
        const char* role;
    };
    // 003 against 004 gives Slave although neither is 255.
    const Case cases[] = {
        {"000", "000", "Master"}, {"255", "255", "Slave"}, {"003", "004", "Slave"}, {"007", "007", "중계기"}};
    Run([&] {
        OpenPort();
        for (const Case& c : cases) {
            Read();
            for (const std::string& line : {std::string("%ID") + c.id, std::string("%DA") + c.da, std::string("%RP000"),
                                            std::string("%CH00"), std::string("%SP4N")})
                Reply(line);
            // Must be fatal, since back() on an empty vector is undefined.
            ASSERT_FALSE(driver.boxes.empty());
            EXPECT_EQ(driver.boxes.back().text, Report(c.id, c.role, c.da, "000", "9600 8-N-1", "219.000MHz"));
        }
        EXPECT_EQ(driver.boxes.size(), std::size(cases));
    });
}

TEST_F(AppSettingsThreaded, NewReadThrowsAwayAPartialSet)
{
    Run([&] {
        OpenPort();
        Read();
        for (const char* line : {"%ID001", "%DA002", "%RP000", "%CH01"})
            Reply(line);
        Read();
        // This would be the fifth setting if the four earlier replies were still held.
        Reply("%SP4N");
        EXPECT_TRUE(driver.boxes.empty());
        for (const char* line : {"%ID001", "%DA002", "%RP000", "%CH01"})
            Reply(line);
        // The SP4N that came after the second read counts, so the other four complete the set.
        EXPECT_EQ(driver.boxes.size(), 1u);
    });
}

TEST_F(AppSettingsThreaded, DefaultsSendNothing)
{
    Run([&] {
        OpenPort();
        Read();
        // All five values differ from the defaults, so each check below sees a real change.
        for (const char* line : {"%ID001", "%DA002", "%RP255", "%CH03", "%SP1E"})
            Reply(line);
        const std::string txPane = Text(IDC_TX_PANE);
        Click(IDC_DEFAULTS);
        EXPECT_TRUE(WireNow().empty());
        EXPECT_EQ(Text(IDC_TX_PANE), txPane);
        EXPECT_EQ(dlg.m_nMode, MODE_SETTING);
        EXPECT_EQ(Text(IDC_ID), "255");
        EXPECT_EQ(Text(IDC_DA), "255");
        EXPECT_TRUE(Checked(IDC_RATE_9600));
        EXPECT_TRUE(Checked(IDC_PARITY_NONE));
        EXPECT_TRUE(Checked(IDC_CH_15));
        for (int box : {IDC_RP_DU, IDC_RP_R7, IDC_RP_R6, IDC_RP_R5, IDC_RP_R4, IDC_RP_R3, IDC_RP_R2, IDC_RP_R1})
            EXPECT_FALSE(Checked(box)) << box;
        EXPECT_EQ(Text(IDC_RP_VALUE), "0x00");
        // The stored flags are cleared along with the check boxes.
        EXPECT_EQ(dlg.m_nRpFlags, 0);
    });
}

// A CH reply of 10..19 leaves no channel button checked; "Write" sends that channel, not
// the "$CH0/" that an index of -1 would give.
TEST_F(AppSettingsThreaded, ChannelAboveNineSurvivesWrite)
{
    Run([&] {
        OpenPort();
        Read();
        Reply("%CH19");
        EXPECT_EQ(dlg.m_nChannel, 19);
        for (int ch : {IDC_CH_0, IDC_CH_9, IDC_CH_15})
            EXPECT_FALSE(Checked(ch)) << ch;
        Click(IDC_WRITE);
        // Only the channel differs from what a fresh dialog writes; one CH reply leaves the other
        // four lines alone.
        EXPECT_EQ(Wired(33), "$ID255\r$DA255\r$RP000\r$CH19\r$SP4N\r");
        EXPECT_EQ(dlg.m_nChannel, 19);
    });
}
} // namespace
} // namespace apptest
