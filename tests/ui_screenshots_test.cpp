// Pictures of the dialog templates for people (docs/), taken offscreen with QWidget::grab.
// Runs only when QUORVANE_SCREENSHOT_DIR names the directory to write to
// (scripts/screenshots.sh sets it); otherwise the tests are skipped.
#include "platform/Afx.h"
#include "res/resource.h"
#include "support/DialogDriver.h"

#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdlib>

using testsupport::DialogDriver;

namespace {
// Shows a template with the main dialog's start values, so the picture looks as the
// program does when it starts.
class StartStateDialog : public CDialog
{
public:
    explicit StartStateDialog(UINT id) : CDialog(id) {}

    void DoDataExchange(CDataExchange* pDX) override
    {
        if (GetTemplateId() == IDD_QUORVANE_DIALOG) {
            DDX_Radio(pDX, IDC_RATE_1200, m_nRate);
            DDX_Text(pDX, IDC_ID, m_nId);
            DDX_Radio(pDX, IDC_CH_0, m_nChannel);
            DDX_Radio(pDX, IDC_PARITY_NONE, m_nParity);
            DDX_Text(pDX, IDC_DA, m_nDa);
        } else if (GetTemplateId() == IDD_PORT_SETTING) {
            DDX_Radio(pDX, IDC_PS_BAUD_1200, m_nRate);
            DDX_Radio(pDX, IDC_PS_DATA_8, m_nZero[0]);
            DDX_Radio(pDX, IDC_PS_PARITY_NONE, m_nZero[1]);
            DDX_Radio(pDX, IDC_PS_COM1, m_nZero[2]);
            DDX_Radio(pDX, IDC_PS_STOP_1, m_nZero[3]);
        }
    }

private:
    int m_nRate = 3;
    UINT m_nId = 255;
    int m_nChannel = 15;
    int m_nParity = 0;
    UINT m_nDa = 255;
    int m_nZero[4] = {};
};

void Shoot(UINT id, const char* file)
{
    const char* dir = std::getenv("QUORVANE_SCREENSHOT_DIR");
    if (!dir)
        GTEST_SKIP() << "QUORVANE_SCREENSHOT_DIR is not set";
    StartStateDialog dialog(id);
    DialogDriver driver;
    driver.Run(dialog, [&](QWidget* window) {
        if (id == IDD_QUORVANE_DIALOG) {
            dialog.SetWindowText(CString(u8"Quorvane(Ostrel 용) Ver 1.0 2012/03/19"));
        }
        QString path = QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(file));
        EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
        dialog.EndDialog(IDCANCEL);
    });
}
} // namespace

TEST(Screenshots, MainDialog)
{
    Shoot(IDD_QUORVANE_DIALOG, "dialog-102.png");
}
TEST(Screenshots, AboutBox)
{
    Shoot(IDD_ABOUTBOX, "dialog-100.png");
}
TEST(Screenshots, PortSetting)
{
    Shoot(IDD_PORT_SETTING, "dialog-134.png");
}
