// The LED indicator: which cell of the strip it draws, where in its control, and that the
// background shows through the key pixels however often the lamp is switched. Drawing is
// checked on memory contexts and, through a real dialog, on the window itself.
#include "platform/mfc/Afx.h"
#include "platform/mfc/Surface.h"
#include "res/resource.h"
#include "tests/support/DialogDriver.h"
#include "ui/led.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>

using testsupport::DialogDriver;

namespace {
constexpr int kCell = 16;
constexpr COLORREF kKey = RGB(255, 0, 255);

// The strip as the control has it, for the expected pixels.
const CBitmap& Strip()
{
    static CBitmap strip = [] {
        CBitmap b;
        b.LoadBitmap(IDB_LED_STRIP);
        return b;
    }();
    return strip;
}

// A background that differs at every pixel, so a pixel drawn in the wrong place shows.
COLORREF Background(int x, int y)
{
    return RGB(7 * x + 3, 11 * y + 5, 90);
}

// A colour memory context of the given size, filled with Background().
class Canvas
{
public:
    Canvas(int width, int height)
    {
        m_bitmap.CreateCompatibleBitmap(nullptr, width, height);
        m_bitmap.Fill();
        m_dc.CreateCompatibleDC(nullptr);
        m_old = m_dc.SelectObject(&m_bitmap);
    }
    ~Canvas()
    {
        m_dc.SelectObject(m_old);
        m_dc.DeleteDC();
    }
    CDC* dc() { return &m_dc; }

private:
    class Bitmap : public CBitmap
    {
    public:
        void Fill()
        {
            for (int y = 0; y < Height(); ++y) {
                for (int x = 0; x < Width(); ++x) {
                    const COLORREF c = Background(x, y);
                    m_surface->image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
                }
            }
        }
    };
    Bitmap m_bitmap;
    CDC m_dc;
    CBitmap* m_old = nullptr;
};

// Compares a drawn area with the strip cell at (cellX, cellY) drawn at (left, top): the
// cell's key pixels show `under(x, y)`, its other pixels the strip's; pixels outside the
// cell show `under` too. Returns a description of the first difference, or "".
template <class Under, class Read>
std::string CompareWithCell(int width, int height, int left, int top, int cellX, int cellY, Under under, Read read)
{
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            COLORREF expected = under(x, y);
            const bool inCell = x >= left && x < left + kCell && y >= top && y < top + kCell;
            if (inCell) {
                const COLORREF cell = Strip().GetPixel(cellX + x - left, cellY + y - top);
                if (cell != kKey)
                    expected = cell;
            }
            const COLORREF actual = read(x, y);
            if (actual != expected) {
                char text[160];
                std::snprintf(text, sizeof text, "pixel %d,%d is %06X, expected %06X (%s)", x, y, actual, expected,
                              inCell ? "in the cell" : "outside the cell");
                return text;
            }
        }
    }
    return "";
}

std::string CompareCanvas(Canvas& canvas, int width, int height, int left, int top, int cellX, int cellY)
{
    return CompareWithCell(width, height, left, top, cellX, cellY, Background,
                           [&](int x, int y) { return canvas.dc()->GetPixel(x, y); });
}
} // namespace

// Every colour, state and shape selects the cell at x = state × 16, y = colour + shape.
// A control without a window has an empty client area, so the cell goes to (0, 0).
TEST(LedDraw, EachColourStateAndShapeDrawsItsCell)
{
    for (int color : {LED_RED, LED_GREEN, LED_YELLOW, LED_BLUE}) {
        for (int state : {LED_LIT, LED_DARK}) {
            for (int shape : {LED_ROUND, LED_SQUARE}) {
                SCOPED_TRACE(testing::Message() << "colour " << color << " state " << state << " shape " << shape);
                CLedCtrl led;
                Canvas canvas(kCell, kCell);
                led.DrawLed(canvas.dc(), color, state, shape);
                EXPECT_EQ(CompareCanvas(canvas, kCell, kCell, 0, 0, state * kCell, color + shape), "");
                // DrawLed draws what it is given; the stored state is SetLed's business.
                EXPECT_EQ(led.m_nColor, LED_RED);
                EXPECT_EQ(led.m_nState, LED_DARK);
                EXPECT_EQ(led.m_nShape, LED_ROUND);
            }
        }
    }
}

TEST(LedDraw, SwitchingOnOneSpotKeepsTheBackgroundUnderTheKey)
{
    CLedCtrl led;
    Canvas canvas(kCell, kCell);
    struct Step
    {
        int color, state, shape;
    };
    // Same shape throughout: its key pixels are the same in every cell.
    const std::array<Step, 6> steps{{{LED_GREEN, LED_LIT, LED_SQUARE},
                                     {LED_GREEN, LED_DARK, LED_SQUARE},
                                     {LED_GREEN, LED_LIT, LED_SQUARE},
                                     {LED_BLUE, LED_LIT, LED_SQUARE},
                                     {LED_RED, LED_DARK, LED_SQUARE},
                                     {LED_RED, LED_DARK, LED_SQUARE}}};
    for (const Step& s : steps) {
        led.DrawLed(canvas.dc(), s.color, s.state, s.shape);
        EXPECT_EQ(CompareCanvas(canvas, kCell, kCell, 0, 0, s.state * kCell, s.color + s.shape), "");
    }
}

TEST(LedDraw, NewControlIsDarkRedRoundWithItsStrip)
{
    CLedCtrl led;
    EXPECT_EQ(led.m_nColor, LED_RED);
    EXPECT_EQ(led.m_nState, LED_DARK);
    EXPECT_EQ(led.m_nShape, LED_ROUND);
    EXPECT_EQ(led.m_bmpStrip.Width(), 48);
    EXPECT_EQ(led.m_bmpStrip.Height(), 128);
    // Without a window nothing is drawn, but the state is kept for the first paint.
    led.SetLed(LED_BLUE, LED_LIT, LED_SQUARE);
    EXPECT_EQ(led.m_nColor, LED_BLUE);
    EXPECT_EQ(led.m_nState, LED_LIT);
    EXPECT_EQ(led.m_nShape, LED_SQUARE);
}

namespace {
// A dialog with one LED indicator bound to the main template's first LED static, as the
// main dialog binds its three.
// The static gets its size before the dialog shows, so the first paint is at that size.
class LedDialog : public CDialog
{
public:
    explicit LedDialog(QSize size = {}) : CDialog(IDD_QUORVANE_DIALOG), m_size(size) {}
    void DoDataExchange(CDataExchange* pDX) override
    {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_LED1, m_led);
    }
    BOOL OnInitDialog() override
    {
        const BOOL result = CDialog::OnInitDialog();
        if (m_size.isValid())
            m_led.GetWidget()->resize(m_size);
        return result;
    }
    CLedCtrl m_led;

private:
    QSize m_size;
};

COLORREF FromQRgb(QRgb c)
{
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

// What the control shows, as Qt paints it.
QImage Grab(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

std::string CompareWindow(QWidget* window, QWidget* control, int left, int top, int cellX, int cellY)
{
    const QImage shown = Grab(control);
    const COLORREF face = FromQRgb(window->palette().color(QPalette::Window).rgb());
    if (shown.size() != control->size())
        return "grabbed image has the wrong size";
    return CompareWithCell(
        shown.width(), shown.height(), left, top, cellX, cellY, [face](int, int) { return face; },
        [&](int x, int y) { return FromQRgb(shown.pixel(x, y)); });
}
// Shows the dialog, runs the check with the dialog's window and the lamp's, and closes it.
void WithLamp(LedDialog& dialog, const std::function<void(QWidget* window, QWidget* control)>& check)
{
    DialogDriver driver;
    driver.Run(dialog, [&](QWidget* window) {
        QWidget* control = DialogDriver::Control(window, IDC_LED1);
        ASSERT_NE(control, nullptr);
        check(window, control);
        dialog.EndDialog(IDOK);
    });
}
} // namespace

// The client area decides where the cell goes: centred when it is at least 16 × 16
// (halves truncated), otherwise at the top left, cut off at the edge.
struct PlaceCase
{
    const char* name;
    int width, height;
    int left, top;
};

void PrintTo(const PlaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class LedPlacement : public testing::TestWithParam<PlaceCase>
{
};

TEST_P(LedPlacement, DrawsTheCellAtTheCentredOrigin)
{
    const PlaceCase& c = GetParam();
    LedDialog dialog;
    WithLamp(dialog, [&](QWidget*, QWidget* control) {
        control->resize(c.width, c.height);
        Canvas canvas(c.width, c.height);
        dialog.m_led.DrawLed(canvas.dc(), LED_YELLOW, LED_LIT, LED_ROUND);
        EXPECT_EQ(CompareCanvas(canvas, c.width, c.height, c.left, c.top, 0, LED_YELLOW), "");
    });
}

INSTANTIATE_TEST_SUITE_P(Led, LedPlacement,
                         testing::Values(PlaceCase{"Exact", 16, 16, 0, 0}, PlaceCase{"Wider20Taller18", 20, 18, 2, 1},
                                         PlaceCase{"OddMarginsTruncate17", 17, 17, 0, 0},
                                         PlaceCase{"OddMarginsTruncate21x25", 21, 25, 2, 4},
                                         PlaceCase{"SmallerIsCutOff15", 15, 15, 0, 0},
                                         PlaceCase{"TooNarrowStaysTopLeft", 12, 30, 0, 0},
                                         PlaceCase{"TooLowStaysTopLeft", 40, 10, 0, 0}),
                         [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

// In the dialog the lamp shows over the dialog's face, and stays clean however it is
// switched: each switch draws at once through GetDC, and each later paint again.
TEST(LedWindow, SwitchingShowsTheCellOverTheDialogFace)
{
    LedDialog dialog(QSize(20, 18));
    WithLamp(dialog, [&](QWidget* window, QWidget* control) {
        CLedCtrl& led = dialog.m_led;

        led.SetLed(LED_YELLOW, LED_DARK, LED_SQUARE);
        EXPECT_EQ(CompareWindow(window, control, 2, 1, 16, 96), "");
        // Each switch keeps colour and shape and shows its cell (column 0 lit, 16 dark); a
        // second LedOn on a lit lamp shows the same cell again.
        struct Switch
        {
            void (CLedCtrl::*op)();
            int state, cellX;
        };
        const Switch switches[] = {
            {&CLedCtrl::LedOn, LED_LIT, 0}, {&CLedCtrl::LedOn, LED_LIT, 0}, {&CLedCtrl::LedOff, LED_DARK, 16}};
        for (const Switch& step : switches) {
            (led.*step.op)();
            EXPECT_EQ(led.m_nColor, LED_YELLOW);
            EXPECT_EQ(led.m_nState, step.state);
            EXPECT_EQ(led.m_nShape, LED_SQUARE);
            EXPECT_EQ(CompareWindow(window, control, 2, 1, step.cellX, 96), "");
        }

        // Colours and states change, the shape stays: a cell is drawn over the old one
        // through its key colour, so a lamp of another shape would leave the first one's
        // rim showing, and the dialog never changes a lamp's shape.
        for (int i = 0; i < 20; ++i) {
            led.SetLed(i % 2 ? LED_GREEN : LED_BLUE, i % 3 ? LED_LIT : LED_DARK, LED_SQUARE);
            if (i % 2)
                led.LedOff();
        }
        // The last pass (i = 19) sets green, lit, square, then switches it off.
        EXPECT_EQ(CompareWindow(window, control, 2, 1, 16, LED_GREEN + LED_SQUARE), "");
    });
}

// Drawing at once means the window's pixels change before any paint request: read them
// through a window context, as the next drawing would.
TEST(LedWindow, SetLedDrawsIntoTheWindowAtOnce)
{
    LedDialog dialog(QSize(16, 16));
    WithLamp(dialog, [&](QWidget* window, QWidget*) {
        dialog.m_led.SetLed(LED_BLUE, LED_LIT, LED_ROUND);
        CDC* dc = dialog.m_led.GetDC();
        ASSERT_NE(dc, nullptr);
        const COLORREF face = FromQRgb(window->palette().color(QPalette::Window).rgb());
        EXPECT_EQ(CompareWithCell(
                      kCell, kCell, 0, 0, 0, LED_BLUE, [face](int, int) { return face; },
                      [dc](int x, int y) { return dc->GetPixel(x, y); }),
                  "");
        dialog.m_led.ReleaseDC(dc);
    });
}

TEST(LedWindow, NeverSetControlPaintsTheDarkRedRoundLamp)
{
    LedDialog dialog(QSize(18, 20));
    WithLamp(dialog, [&](QWidget* window, QWidget* control) {
        EXPECT_EQ(CompareWindow(window, control, 1, 2, 16, 0), "");
        // A second paint request draws the same cell over the first.
        EXPECT_EQ(CompareWindow(window, control, 1, 2, 16, 0), "");
    });
}

// The template's own size for the static, whatever the dialog font makes of it.
TEST(LedWindow, TemplateSizedControlShowsTheLampWhole)
{
    LedDialog dialog;
    WithLamp(dialog, [&](QWidget* window, QWidget* control) {
        dialog.m_led.SetLed(LED_RED, LED_DARK, LED_SQUARE);
        dialog.m_led.LedOn();
        const int w = control->width();
        const int h = control->height();
        const bool centred = w >= kCell && h >= kCell;
        EXPECT_EQ(CompareWindow(window, control, centred ? (w - kCell) / 2 : 0, centred ? (h - kCell) / 2 : 0, 0,
                                LED_RED + LED_SQUARE),
                  "");
    });
}

TEST(LedWindow, EraseBackgroundIsSwallowed)
{
    LedDialog dialog;
    DialogDriver driver;
    driver.Run(dialog, [&](QWidget*) {
        Canvas canvas(kCell, kCell);
        EXPECT_EQ(dialog.m_led.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0), TRUE);
        // Nothing drawn: every pixel still shows the background (the cell lies outside).
        EXPECT_EQ(CompareCanvas(canvas, kCell, kCell, kCell, kCell, 0, 0), "");
        dialog.EndDialog(IDOK);
    });
}
