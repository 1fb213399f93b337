// Pictures of the dialog templates for people (docs/), taken offscreen with QWidget::grab.
// Runs only when QUORVANE_SCREENSHOT_DIR names the directory to write to
// (scripts/screenshots.sh sets it); otherwise the tests are skipped.
#include "platform/Afx.h"
#include "res/resource.h"
#include "support/DialogDriver.h"
#include "ui/PortSetting.h"
#include "ui/led.h"

#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdlib>

using testsupport::DialogDriver;

namespace {
// The main dialog's template with its start values and its three lamps, so the picture
// looks as the program does when it starts.
class MainFace : public CDialog
{
public:
    MainFace() : CDialog(IDD_QUORVANE_DIALOG) {}

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_led1.SetLed(LED_RED, LED_DARK, LED_SQUARE);
        m_led2.SetLed(LED_YELLOW, LED_DARK, LED_SQUARE);
        m_led3.SetLed(LED_GREEN, LED_DARK, LED_SQUARE);
        SetWindowText(CString(u8"Quorvane(Ostrel 용) Ver 1.0 2012/03/19"));
        return TRUE;
    }

    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_LED3, m_led3);
        DDX_Control(pDX, IDC_LED2, m_led2);
        DDX_Control(pDX, IDC_LED1, m_led1);
        DDX_Radio(pDX, IDC_RATE_1200, m_nRate);
        DDX_Text(pDX, IDC_ID, m_nId);
        DDX_Radio(pDX, IDC_CH_0, m_nChannel);
        DDX_Radio(pDX, IDC_PARITY_NONE, m_nParity);
        DDX_Text(pDX, IDC_DA, m_nDa);
    }

private:
    CLedCtrl m_led3, m_led2, m_led1;
    int m_nRate = 3;
    UINT m_nId = 255;
    int m_nChannel = 15;
    int m_nParity = 0;
    UINT m_nDa = 255;
};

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
    MainFace dialog;
    Shoot(dialog, "dialog-102.png");
}

TEST(Screenshots, AboutBox)
{
    CDialog dialog(IDD_ABOUTBOX);
    Shoot(dialog, "dialog-100.png");
}

TEST(Screenshots, PortSetting)
{
    CPortSetting dialog;
    Shoot(dialog, "dialog-134.png");
}
