// Pictures of the main window for people (docs/), taken offscreen with QWidget::grab: at
// start, after some traffic over a pseudo-terminal, and while an unplugged device is
// waited for. Runs only when QUORVANE_SCREENSHOT_DIR names the directory to write to
// (scripts/screenshots-main.sh sets it); otherwise skipped.
#include "support/MainDialogFixture.h"

#include <QDir>
#include <QLineEdit>
#include <QPixmap>

#include <cstdlib>

namespace apptest {
namespace {
class MainScreenshots : public MainDialogTest
{
protected:
    void SetUp() override
    {
        m_dir = std::getenv("QUORVANE_SCREENSHOT_DIR");
        if (m_dir == nullptr)
            GTEST_SKIP() << "QUORVANE_SCREENSHOT_DIR is not set";
    }
    void Shoot(const char* file)
    {
        const QString path = QDir(QString::fromLocal8Bit(m_dir)).filePath(QString::fromLatin1(file));
        platform::FlushWidgetTexts(); // texts set a moment ago, as the operator sees them
        EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    }

private:
    const char* m_dir = nullptr;
};

TEST_F(MainScreenshots, Start)
{
    Run([&] { Shoot("main-start.png"); });
}

TEST_F(MainScreenshots, TrafficThreaded)
{
    Run([&] {
        OpenPort();
        Click(IDC_LED2_ON);
        Ctrl<QLineEdit>(IDC_TEXT)->setText(QString::fromUtf8(u8"안녕하세요"));
        Click(IDC_SEND);
        Click(IDC_LED3_OFF);
        // The far end answers: LED 1 and LED 3 on, a text, a test packet.
        FarEndSends({0x02, 0x15, 0x02, 0x01, 0x01, 0x03, 0x02, 0x15, 0x02, 0x03, 0x01, 0x03},
                    [&] { return dlg.m_nRxCount == 2; });
        const std::string hello = Cp949(u8"반갑습니다");
        Bytes text{0x02, 0x16, static_cast<unsigned char>(hello.size() + 2)};
        text.insert(text.end(), hello.begin(), hello.end());
        text.insert(text.end(), {0x0D, 0x0A, 0x03});
        FarEndSends(text, [&] { return dlg.m_nRxCount == 3; });
        Bytes test{0x02, 0x20, 0x14};
        for (int i = 0; i < 20; ++i)
            test.push_back(static_cast<unsigned char>(0x30 + i));
        test.push_back(0x03);
        FarEndSends(test, [&] { return dlg.m_nRxCount == 4; });
        Shoot("main-traffic.png");
    });
}

// The port's device went away and is waited for: the port status tells so.
TEST_F(MainScreenshots, WaitingForTheDeviceThreaded)
{
    Run([&] {
        OpenPort();
        pty.CloseMaster();
        ASSERT_TRUE(WaitFor([&] { return dlg.IsWaitingForPort() != FALSE; }));
        Shoot("main-waiting.png");
    });
}
} // namespace
} // namespace apptest
