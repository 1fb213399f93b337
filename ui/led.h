// CLedCtrl: a static control shown as a 16 × 16 indicator lamp, cut out of the LED image
// strip (bitmap 130) and drawn over whatever the dialog shows under it.
//
// The strip is a grid of 16 × 16 cells: the column is the state (x = state × 16), the row
// the colour plus the shape (y = colour + shape). Magenta pixels of a cell are the
// transparency key and let the background through.
#pragma once

#include "platform/mfc/Afx.h"

#include <optional>

// Colours: the top row of the colour's band in the strip.
inline constexpr int LED_RED = 0;
inline constexpr int LED_GREEN = 16;
inline constexpr int LED_YELLOW = 32;
inline constexpr int LED_BLUE = 48;
// States: the column of the strip.
inline constexpr int LED_LIT = 0;
inline constexpr int LED_DARK = 1;
// Shapes: added to the colour's row.
inline constexpr int LED_ROUND = 0;
inline constexpr int LED_SQUARE = 64;

class CLedCtrl : public CStatic
{
public:
    CLedCtrl();
    ~CLedCtrl() override;

    // Stores the three values and draws at once through the control's window, which must
    // be bound (DDX_Control) before. A lamp already showing these values is not drawn
    // again: the drawing would leave the same pixels, and under a flood of LED packets
    // that repeat one state it was most of the dialog's work.
    void SetLed(int nColor, int nState, int nShape);
    void LedOn();
    void LedOff();
    void DrawLed(CDC* pDC, int nColor, int nState, int nShape);

    int m_nColor;
    int m_nState;
    int m_nShape;
    CBitmap m_bmpStrip;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);

    DECLARE_MESSAGE_MAP()

private:
    // The values that the control's window shows, once SetLed or a paint has drawn them.
    struct Shown
    {
        int nColor, nState, nShape;
        bool operator==(const Shown&) const = default;
    };
    std::optional<Shown> m_shown;
};
