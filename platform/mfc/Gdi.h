// The drawing subset that the LED indicator and the minimised-window painting use:
// device contexts, bitmaps and BitBlt over QImage.
//
// Principles of operation
// - A bitmap is either a colour bitmap (32-bit RGB) or a monochrome bitmap (1 bit per
//   pixel). A memory device context draws into the bitmap selected into it; a window's
//   device context (GetDC, CPaintDC) draws into the window's own backing image, which is
//   what the window shows: drawing into it is visible at the next repaint, and reading
//   from it returns what the window shows.
// - BitBlt combines source and destination pixel by pixel (SRCCOPY, SRCINVERT = XOR,
//   SRCAND = AND). Between colour and monochrome, as on Windows: a colour source copied
//   into a monochrome destination gives 1 where the source pixel equals the source
//   context's background colour and 0 elsewhere; a monochrome source drawn into a colour
//   destination gives the destination context's background colour for 1 and its text
//   colour for 0. Pixels outside either bitmap are left alone.
#pragma once

#include "platform/core/WinTypes.h"

#include <memory>

struct RECT
{
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};
using LPRECT = RECT*;

class CRect : public RECT
{
public:
    CRect() = default;
    CRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    operator LPRECT() { return this; }
};

inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD SRCAND = 0x008800C6;

namespace platform
{
struct Surface; // pixels of a bitmap or of a window's backing image
}

class CDC;

class CGdiObject
{
public:
    virtual ~CGdiObject() = default;
    BOOL DeleteObject();

protected:
    friend class CDC;
    std::shared_ptr<platform::Surface> m_surface;
};

class CBitmap : public CGdiObject
{
public:
    // Loads a bitmap resource (res/) as a colour bitmap.
    BOOL LoadBitmap(UINT nIDResource);
    // Only monochrome bitmaps are needed: nPlanes 1, nBitcount 1; bits may be null (all 0).
    BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits);
    // A colour bitmap of the size given, all black.
    BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
    // The colour of one pixel (monochrome: white for 1, black for 0); for tests.
    COLORREF GetPixel(int x, int y) const;
    int Width() const;
    int Height() const;
};

class CDC
{
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A memory context with a 1 × 1 monochrome bitmap selected, as on Windows.
    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL DeleteDC();
    // Returns the bitmap selected before (the context keeps no ownership).
    CBitmap* SelectObject(CBitmap* pBitmap);
    COLORREF SetBkColor(COLORREF color);   // returns the previous colour; default white
    COLORREF GetBkColor() const;
    COLORREF SetTextColor(COLORREF color); // default black
    COLORREF GetTextColor() const;
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);
    BOOL DrawIcon(int x, int y, HICON hIcon);
    COLORREF GetPixel(int x, int y) const;

    // Opaque handle of the context, for messages such as WM_ICONERASEBKGND.
    UINT_PTR GetSafeHdc() const { return reinterpret_cast<UINT_PTR>(this); }

protected:
    friend class CWnd;
    // The surface this context draws into: the selected bitmap's or a window's.
    std::shared_ptr<platform::Surface> m_target;
    CBitmap m_defaultBitmap;
    CBitmap* m_pSelected = nullptr;
    COLORREF m_bkColor = RGB(255, 255, 255);
    COLORREF m_textColor = RGB(0, 0, 0);
};

class CWnd;

// The context for WM_PAINT: draws into the window's backing image; at destruction the
// window shows what was drawn.
class CPaintDC : public CDC
{
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

private:
    CWnd* m_pWnd;
};
