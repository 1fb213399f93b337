// Pictures of the main window for people (docs/), taken offscreen with QWidget::grab: at
// start, after some traffic over a pseudo-terminal, and while an unplugged device is
// waited for. Runs only when QUORVANE_SCREENSHOT_DIR names the directory to write to
// (scripts/screenshots.sh main sets it); otherwise skipped.
#include "tests/support/MainDialogFixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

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
    // Texts set a moment ago are flushed first, as the operator sees them.
    void Shoot(const char* file)
    {
        platform::FlushWidgetTexts();
        Shoot(window->grab(), file);
    }
    void Shoot(const QPixmap& picture, const char* file)
    {
        const QString path = QDir(QString::fromLocal8Bit(m_dir)).filePath(QString::fromLatin1(file));
        EXPECT_TRUE(picture.save(path)) << path.toStdString();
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

// Under a real window manager (scripts/screenshots.sh desktop runs Xvfb and openbox): the
// main dialog is raised while Port Setting is open, and the whole screen is taken. Port
// Setting, transient for the main dialog, stays above it and centred on it.
TEST_F(MainScreenshots, PortSettingAboveTheMainDialogOnADesktop)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server with a window manager";
    Run([&] {
        bool shot = false;
        auto* watch = new QTimer(window);
        watch->setInterval(10);
        QObject::connect(watch, &QTimer::timeout, [&, watch] {
            QWidget* ps = DialogDriver::FindDialog(IDD_PORT_SETTING);
            if (ps == nullptr || !ps->isVisible())
                return;
            watch->stop();
            EXPECT_EQ(ps->windowHandle()->transientParent(), window->windowHandle());
            window->raise();
            window->activateWindow();
            // Give the window manager time to restack and draw its frames, then take the
            // screen once the server shows the dialog (a loaded machine draws late; black
            // until then), for at most ten seconds.
            auto* grab = new QTimer(ps);
            grab->setInterval(200);
            QObject::connect(grab, &QTimer::timeout, [&, ps, grab, tries = 0]() mutable {
                const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
                if (screen.toImage().pixel(ps->geometry().center()) == qRgb(0, 0, 0) && ++tries < 50)
                    return;
                grab->stop();
                const QPoint offCentre = ps->geometry().center() - window->geometry().center();
                EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();
                EXPECT_LT(tries, 50) << "the screen stayed black";
                Shoot(screen, "desktop-port-setting.png");
                shot = true;
                DialogDriver::Control<QAbstractButton>(ps, IDCANCEL)->click();
            });
            QTimer::singleShot(1500, grab, [grab] { grab->start(); });
        });
        watch->start();
        Click(IDC_PORT_SETTING);
        EXPECT_TRUE(shot);
    });
}
} // namespace
} // namespace apptest
