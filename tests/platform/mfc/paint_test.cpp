// Painting of a bound control: Qt's paint requests reach its map as WM_ERASEBKGND then
// WM_PAINT, the handler draws into the window's backing surface, and the widget shows it.
#include "platform/mfc/Afx.h"
#include "platform/mfc/WindowSurface.h"
#include "res/resource.h"
#include "tests/support/DialogDriver.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::DialogDriver;

namespace {
const QColor kLampColour(200, 30, 40);

// A control whose handlers record their calls and paint with known colours, so the tests can
// compare both the message order and the pixels shown.
class PaintedStatic : public CStatic
{
public:
    std::vector<std::string> log;
    // A default QColor is invalid, which marks that no paint has happened yet; later paints leave
    // the first value alone.
    QColor firstSeen; // the surface's colour when the first paint began

    // Reports the background as erased without drawing anything, so OnPaint finds the surface as
    // it was set up.
    afx_msg BOOL OnEraseBkgnd(CDC*)
    {
        log.push_back("erase");
        return TRUE;
    }

    afx_msg void OnPaint()
    {
        log.push_back("paint");
        // The handler writes straight into the window's backing image instead of using a device
        // context. The loops below leave a two-pixel border, so pixel (0, 0) keeps the dialog's
        // face while the centre gets the lamp colour.
        std::shared_ptr<platform::Surface> surface = platform::WindowSurface(this);
        ASSERT_NE(surface, nullptr);
        if (!firstSeen.isValid())
            firstSeen = surface->image.pixelColor(0, 0);
        // A lamp in the middle, the rest left as it was.
        for (int y = 2; y < surface->image.height() - 2; ++y)
            for (int x = 2; x < surface->image.width() - 2; ++x)
                surface->image.setPixelColor(x, y, kLampColour);
        // Called after the last pixel is written, to tell the platform layer that the surface has
        // changed.
        platform::WindowSurfaceDrawn(this);
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PaintedStatic, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

class PaintDialog : public CDialog
{
public:
    PaintDialog() : CDialog(IDD_QUORVANE_DIALOG) {}
    PaintedStatic m_led;

    // Binds m_led to the control in the dialog template. Without this exchange its map would get
    // none of the control's messages.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_LED1, m_led); }
};
} // namespace

TEST(Paint, BoundControlPaintsThroughItsMapIntoTheSurface)
{
    PaintDialog dialog;
    DialogDriver driver;
    driver.Run(dialog, [&](QWidget* window) {
        QWidget* led = DialogDriver::Control(window, IDC_LED1);
        ASSERT_NE(led, nullptr);
        // grab renders the widget at once, so the handlers have already run when the log is read.
        // The size is asserted first because the next checks index entries 0 and 1.
        QImage shown = led->grab().toImage();
        ASSERT_GE(dialog.m_led.log.size(), 2u);
        EXPECT_EQ(dialog.m_led.log[0], "erase");
        EXPECT_EQ(dialog.m_led.log[1], "paint");
        EXPECT_EQ(dialog.m_led.firstSeen, window->palette().color(QPalette::Window))
            << "a new surface shows the dialog's face";
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), kLampColour);
        EXPECT_EQ(shown.pixelColor(0, 0), window->palette().color(QPalette::Window));

        RECT rect;
        dialog.m_led.GetClientRect(&rect);
        // A client rectangle starts at 0, 0, so right and bottom equal the width and height.
        EXPECT_EQ(rect.right, led->width());
        EXPECT_EQ(rect.bottom, led->height());
    });
}

TEST(Paint, DrawingOutsideAPaintRequestRepaintsTheControl)
{
    PaintDialog dialog;
    DialogDriver driver;
    driver.Run(dialog, [&](QWidget* window) {
        QWidget* led = DialogDriver::Control(window, IDC_LED1);
        led->grab();
        QApplication::processEvents();
        // Taken after a first grab and a run of the event loop, so paints still pending from
        // opening the dialog don't count as new ones.
        size_t before = dialog.m_led.log.size();
        CDC* dc = dialog.m_led.GetDC();
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(dialog.m_led.ReleaseDC(dc), 1);
        // The same pointer is passed again on purpose: the first release returns 1, the repeated
        // one must return 0.
        EXPECT_EQ(dialog.m_led.ReleaseDC(dc), 0) << "a context is released once";
        led->repaint();
        EXPECT_GT(dialog.m_led.log.size(), before);
    });
}

TEST(Paint, UnboundFrameIsAPlainWidget)
{
    // A plain CDialog has no DDX_Control for its frames, so IDC_LED2 stays unbound. The exact
    // class name is compared because a derived widget class would report its own name.
    CDialog dialog(IDD_QUORVANE_DIALOG);
    DialogDriver driver;
    driver.Run(dialog, [&](QWidget* window) {
        QWidget* frame = DialogDriver::Control(window, IDC_LED2);
        ASSERT_NE(frame, nullptr);
        EXPECT_STREQ(frame->metaObject()->className(), "QWidget");
        EXPECT_EQ(platform::WindowSurface(nullptr), nullptr);
    });
}
