// Port Setting, the About box and message boxes are owned by the main dialog: transient
// for its window (so a window manager keeps them above it) and centred on it.
#include "tests/support/MainDialogFixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QWindow>

#include <cstdlib>

namespace {
using apptest::MainDialogTest;

struct Owned
{
    bool seen = false;
    QString title;
    bool transientForMain = false;
    QPoint offCentre; // the centre of the window's client area minus the main dialog's
};

struct OwnedCase
{
    const char* name;
    std::function<void(CQuorvaneDlg&)> open; // returns once the window has closed
};

class OwnedWindows : public MainDialogTest, public testing::WithParamInterface<OwnedCase>
{
protected:
    // Once a modal window other than the main dialog shows, records how it is owned and closes it.
    void Watch(QWidget* main, Owned& owned)
    {
        auto* watch = new QTimer(main);
        watch->setInterval(1);
        QObject::connect(watch, &QTimer::timeout, [watch, main, &owned] {
            QWidget* top = QApplication::activeModalWidget();
            if (top == nullptr || top == main || !top->isVisible() || top->windowHandle() == nullptr)
                return;
            watch->stop();
            watch->deleteLater();
            owned.seen = true;
            owned.title = top->windowTitle();
            owned.transientForMain = top->windowHandle()->transientParent() == main->windowHandle();
            owned.offCentre = top->geometry().center() - main->geometry().center();
            if (auto* box = qobject_cast<QMessageBox*>(top))
                box->reject();
            else
                static_cast<QDialog*>(top)->reject();
        });
        watch->start();
    }
};

TEST_P(OwnedWindows, AreTransientForTheMainDialogAndCentredOnIt)
{
    Run([&] {
        Owned owned;
        Watch(window, owned);
        GetParam().open(dlg);
        ASSERT_TRUE(owned.seen);
        EXPECT_TRUE(owned.transientForMain) << owned.title.toStdString();
        // Integer halves of two sizes: a pixel either way.
        EXPECT_LE(std::abs(owned.offCentre.x()), 1) << owned.title.toStdString();
        EXPECT_LE(std::abs(owned.offCentre.y()), 1) << owned.title.toStdString();
    });
}

INSTANTIATE_TEST_SUITE_P(
    MainDialog, OwnedWindows,
    testing::Values(OwnedCase{"PortSetting", [](CQuorvaneDlg& main) { main.OnPortSetting(); }},
                    OwnedCase{"AboutBox", [](CQuorvaneDlg& main) { main.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX); }},
                    // A real box asked for while the main dialog runs, as the frame sender's.
                    OwnedCase{"MessageBox",
                              [](CQuorvaneDlg&) {
                                  const MessageBoxHook answering = AfxSetMessageBoxHook(nullptr);
                                  EXPECT_EQ(AfxMessageBox("Serial Port has not been set.", MB_CANCELTRYCONTINUE),
                                            IDCANCEL);
                                  AfxSetMessageBoxHook(answering);
                              }}),
    [](const testing::TestParamInfo<OwnedCase>& info) { return std::string(info.param.name); });
} // namespace
