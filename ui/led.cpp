#include "ui/led.h"

#include "res/resource.h"

namespace {
constexpr int LED_SIZE = 16; // a cell of the strip, and what the control draws
constexpr COLORREF LED_KEY = RGB(255, 0, 255);
} // namespace

BEGIN_MESSAGE_MAP(CLedCtrl, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CLedCtrl::CLedCtrl()
{
    m_bmpStrip.LoadBitmap(IDB_LED_STRIP);
    m_nColor = LED_RED;
    m_nState = LED_DARK;
    m_nShape = LED_ROUND;
}

CLedCtrl::~CLedCtrl()
{
    m_bmpStrip.DeleteObject();
}

void CLedCtrl::SetLed(int nColor, int nState, int nShape)
{
    m_nColor = nColor;
    m_nState = nState;
    m_nShape = nShape;
    const Shown wanted{m_nColor, m_nState, m_nShape};
    if (m_shown == wanted) {
        return;
    }
    CDC* pDC = GetDC();
    if (!pDC) {
        return; // not bound to a window yet: the state shows at the first paint
    }
    DrawLed(pDC, m_nColor, m_nState, m_nShape);
    ReleaseDC(pDC);
    m_shown = wanted;
}

void CLedCtrl::LedOn()
{
    SetLed(m_nColor, LED_LIT, m_nShape);
}

void CLedCtrl::LedOff()
{
    SetLed(m_nColor, LED_DARK, m_nShape);
}

// Draws the cell transparently: the work bitmap starts as a copy of what the control shows
// now; XOR with the cell, AND with the mask (key pixels 1 = white, others 0 = black), XOR
// with the cell again leaves the old pixels under the key and the cell's pixels elsewhere.
void CLedCtrl::DrawLed(CDC* pDC, int nColor, int nState, int nShape)
{
    CRect rect;
    GetClientRect(&rect);
    if (rect.Width() >= LED_SIZE && rect.Height() >= LED_SIZE) {
        const int dx = (rect.Width() - LED_SIZE) / 2;
        const int dy = (rect.Height() - LED_SIZE) / 2;
        rect.left += dx;
        rect.right -= dx;
        rect.top += dy;
        rect.bottom -= dy;
    }

    const int xSrc = nState * LED_SIZE;
    const int ySrc = nColor + nShape;

    CBitmap bmpMask;
    bmpMask.CreateBitmap(LED_SIZE, LED_SIZE, 1, 1, nullptr);
    CDC dcResult;
    CDC dcStrip;
    CDC dcMask;
    dcResult.CreateCompatibleDC(pDC);
    dcStrip.CreateCompatibleDC(pDC);
    dcMask.CreateCompatibleDC(pDC);
    CBitmap* pOldStrip = dcStrip.SelectObject(&m_bmpStrip);
    CBitmap* pOldMask = dcMask.SelectObject(&bmpMask);
    CBitmap bmpWork;
    bmpWork.CreateCompatibleBitmap(pDC, LED_SIZE, LED_SIZE);
    CBitmap* pOldResult = dcResult.SelectObject(&bmpWork);

    dcResult.BitBlt(0, 0, LED_SIZE, LED_SIZE, pDC, rect.left, rect.top, SRCCOPY);

    const COLORREF crOldBk = dcStrip.SetBkColor(LED_KEY);
    dcMask.BitBlt(0, 0, LED_SIZE, LED_SIZE, &dcStrip, xSrc, ySrc, SRCCOPY);
    // White, the default: with the default text colour black, the mask's 1 pixels read as
    // white and its 0 pixels as black in the AND.
    dcResult.SetBkColor(crOldBk);

    dcResult.BitBlt(0, 0, LED_SIZE, LED_SIZE, &dcStrip, xSrc, ySrc, SRCINVERT);
    dcResult.BitBlt(0, 0, LED_SIZE, LED_SIZE, &dcMask, 0, 0, SRCAND);
    dcResult.BitBlt(0, 0, LED_SIZE, LED_SIZE, &dcStrip, xSrc, ySrc, SRCINVERT);

    pDC->BitBlt(rect.left, rect.top, LED_SIZE, LED_SIZE, &dcResult, 0, 0, SRCCOPY);

    dcResult.SelectObject(pOldResult);
    dcStrip.SelectObject(pOldStrip);
    dcMask.SelectObject(pOldMask);
    dcResult.DeleteDC();
    dcStrip.DeleteDC();
    dcMask.DeleteDC();
    bmpMask.DeleteObject();
    bmpWork.DeleteObject();
}

void CLedCtrl::OnPaint()
{
    CPaintDC dc(this);
    DrawLed(&dc, m_nColor, m_nState, m_nShape);
    m_shown = Shown{m_nColor, m_nState, m_nShape};
}

// The control never erases: DrawLed reads back what lies under it.
BOOL CLedCtrl::OnEraseBkgnd(CDC* /*pDC*/)
{
    return TRUE;
}
