// Pictures of the dialog templates for people (docs/), taken offscreen with QWidget::grab.
// Runs only when QUORVANE_SCREENSHOT_DIR names the directory to write to
// (scripts/screenshots.sh dialogs sets it); otherwise the tests are skipped.
#include "app/AboutDlg.h"
#include "app/QuorvaneDlg.h"
#include "tests/support/DialogDriver.h"
#include "ui/PortSetting.h"

#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdlib>

using testsupport::DialogDriver;

namespace {
void Shoot(CDialog& dialog, const char* file)
{
    const char* dir = std::getenv("QUORVANE_SCREENSHOT_DIR");
    if (!dir)
        GTEST_SKIP() << "QUORVANE_SCREENSHOT_DIR is not set";
    DialogDriver driver;
    driver.Run(dialog, [&](QWidget* window) {
        QString path = QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(file));
        EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
        dialog.EndDialog(IDCANCEL);
    });
}
} // namespace

TEST(Screenshots, MainDialog)
{
    CQuorvaneDlg dialog;
    Shoot(dialog, "dialog-102.png");
}

TEST(Screenshots, AboutBox)
{
    CAboutDlg dialog;
    Shoot(dialog, "dialog-100.png");
}

TEST(Screenshots, PortSetting)
{
    CPortSetting dialog;
    Shoot(dialog, "dialog-134.png");
}
