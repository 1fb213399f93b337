// Bitmaps, memory device contexts and BitBlt: the raster operations, the conversions
// between colour and monochrome, clipping, and the context defaults that the LED
// indicator's masking depends on.
#include "platform/mfc/Gdi.h"
#include "platform/mfc/IconHandle.h"
#include "platform/mfc/Surface.h"

#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

namespace {
constexpr COLORREF kInvalid = 0xFFFFFFFF;
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// A bitmap whose pixels a test can set directly.
class TestBitmap : public CBitmap
{
public:
    void Fill(COLORREF c)
    {
        for (int y = 0; y < Height(); ++y) {
            for (int x = 0; x < Width(); ++x) {
                Set(x, y, c);
            }
        }
    }
    // Colour bitmaps take the colour; monochrome ones take 1 for white, 0 for anything else.
    void Set(int x, int y, COLORREF c)
    {
        QImage& image = m_surface->image;
        if (m_surface->IsMono()) {
            image.setPixel(x, y, c == kWhite ? 1 : 0);
        } else {
            image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    }
};

// A memory context with its own bitmap selected, colour or monochrome.
struct MemDC
{
    MemDC(int width, int height, bool mono)
    {
        if (mono) {
            bitmap.CreateBitmap(width, height, 1, 1, nullptr);
        } else {
            bitmap.CreateCompatibleBitmap(nullptr, width, height);
        }
        dc.CreateCompatibleDC(nullptr);
        previous = dc.SelectObject(&bitmap);
    }
    ~MemDC()
    {
        dc.SelectObject(previous);
        dc.DeleteDC();
    }
    TestBitmap bitmap;
    CDC dc;
    CBitmap* previous = nullptr;
};
} // namespace

// One pixel through one raster operation. Colours in a monochrome bitmap are white (1)
// or black (0).
struct BltCase
{
    const char* name;
    bool srcMono, dstMono;
    DWORD rop;
    COLORREF src, dst;
    COLORREF srcBk;          // background colour of the source context
    COLORREF dstBk, dstText; // background and text colours of the destination context
    COLORREF expected;
};

void PrintTo(const BltCase& c, std::ostream* os)
{
    *os << c.name;
}

class BitBltRule : public testing::TestWithParam<BltCase>
{
};

TEST_P(BitBltRule, CombinesOnePixel)
{
    const BltCase& c = GetParam();
    MemDC src(1, 1, c.srcMono);
    MemDC dst(1, 1, c.dstMono);
    src.bitmap.Set(0, 0, c.src);
    dst.bitmap.Set(0, 0, c.dst);
    src.dc.SetBkColor(c.srcBk);
    dst.dc.SetBkColor(c.dstBk);
    dst.dc.SetTextColor(c.dstText);
    ASSERT_TRUE(dst.dc.BitBlt(0, 0, 1, 1, &src.dc, 0, 0, c.rop));
    EXPECT_EQ(dst.dc.GetPixel(0, 0), c.expected);
    EXPECT_EQ(dst.bitmap.GetPixel(0, 0), c.expected);
}

constexpr COLORREF kA = RGB(0xF0, 0x0F, 0xAA);
constexpr COLORREF kB = RGB(0xFF, 0x3C, 0x0F);

INSTANTIATE_TEST_SUITE_P(
    Gdi, BitBltRule,
    testing::Values(
        // Colour to colour: plain bitwise operations on R, G and B.
        BltCase{"ColourCopy", false, false, SRCCOPY, kA, kB, kWhite, kWhite, kBlack, kA},
        BltCase{"ColourXor", false, false, SRCINVERT, kA, kB, kWhite, kWhite, kBlack, RGB(0x0F, 0x33, 0xA5)},
        BltCase{"ColourAnd", false, false, SRCAND, kA, kB, kWhite, kWhite, kBlack, RGB(0xF0, 0x0C, 0x0A)},
        BltCase{"ColourXorTwiceIsIdentity", false, false, SRCINVERT, kA, kA, kWhite, kWhite, kBlack, kBlack},
        // Colour to monochrome: the source context's background colour becomes 1 (white),
        // every other colour 0 (black), whatever the destination's colours are.
        BltCase{"KeyColourBecomesWhite", false, true, SRCCOPY, kMagenta, kBlack, kMagenta, kA, kB, kWhite},
        BltCase{"OtherColourBecomesBlack", false, true, SRCCOPY, RGB(255, 0, 254), kWhite, kMagenta, kA, kB, kBlack},
        BltCase{"WhiteIsNotTheKeyUnlessItIsTheBackground", false, true, SRCCOPY, kWhite, kWhite, kMagenta, kWhite,
                kBlack, kBlack},
        BltCase{"ConvertedThenAnded", false, true, SRCAND, kMagenta, kBlack, kMagenta, kWhite, kBlack, kBlack},
        BltCase{"ConvertedThenXored", false, true, SRCINVERT, kMagenta, kWhite, kMagenta, kWhite, kBlack, kBlack},
        // Monochrome to colour: 1 takes the destination's background colour, 0 its text
        // colour; the source context's colours play no part.
        BltCase{"OneBecomesDestinationBackground", true, false, SRCCOPY, kWhite, kA, kB, kMagenta, kB, kMagenta},
        BltCase{"ZeroBecomesDestinationText", true, false, SRCCOPY, kBlack, kA, kB, kMagenta, kB, kB},
        BltCase{"MaskOneKeepsDestination", true, false, SRCAND, kWhite, kA, kBlack, kWhite, kBlack, kA},
        BltCase{"MaskZeroClearsDestination", true, false, SRCAND, kBlack, kA, kWhite, kWhite, kBlack, kBlack},
        BltCase{"ConvertedThenXoredIntoColour", true, false, SRCINVERT, kWhite, kB, kBlack, kMagenta, kBlack,
                RGB(0x00, 0x3C, 0xF0)},
        // Monochrome to monochrome: bits as they are.
        BltCase{"MonoCopy", true, true, SRCCOPY, kWhite, kBlack, kBlack, kBlack, kBlack, kWhite},
        BltCase{"MonoXor", true, true, SRCINVERT, kWhite, kWhite, kBlack, kBlack, kBlack, kBlack},
        BltCase{"MonoAnd", true, true, SRCAND, kWhite, kBlack, kBlack, kBlack, kBlack, kBlack},
        BltCase{"MonoAndKeeps", true, true, SRCAND, kWhite, kWhite, kBlack, kBlack, kBlack, kWhite}),
    [](const testing::TestParamInfo<BltCase>& info) { return std::string(info.param.name); });

TEST(Gdi, NewMemoryContextHasDefaultsAndAOneByOneMonochromeBitmap)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    EXPECT_EQ(dc.GetBkColor(), kWhite);
    EXPECT_EQ(dc.GetTextColor(), kBlack);
    EXPECT_EQ(dc.GetPixel(0, 0), kBlack);
    EXPECT_EQ(dc.GetPixel(1, 0), kInvalid);

    EXPECT_EQ(dc.SetBkColor(kMagenta), kWhite);
    EXPECT_EQ(dc.SetBkColor(kA), kMagenta);
    EXPECT_EQ(dc.SetTextColor(kB), kBlack);
    EXPECT_EQ(dc.GetTextColor(), kB);
    EXPECT_TRUE(dc.DeleteDC());
    EXPECT_FALSE(dc.DeleteDC());
}

TEST(Gdi, SelectObjectReturnsThePreviousBitmapAndRetargetsTheContext)
{
    CBitmap a, b;
    ASSERT_TRUE(a.CreateCompatibleBitmap(nullptr, 3, 2));
    ASSERT_TRUE(b.CreateBitmap(5, 4, 1, 1, nullptr));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* original = dc.SelectObject(&a);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(dc.GetPixel(2, 1), kBlack);
    EXPECT_EQ(dc.GetPixel(3, 0), kInvalid);
    EXPECT_EQ(dc.SelectObject(&b), &a);
    EXPECT_EQ(dc.GetPixel(4, 3), kBlack);
    EXPECT_EQ(dc.SelectObject(original), &b);
    EXPECT_EQ(dc.GetPixel(1, 0), kInvalid); // back to 1 x 1

    CBitmap empty; // never created: nothing to select
    EXPECT_EQ(dc.SelectObject(&empty), nullptr);
    EXPECT_EQ(dc.SelectObject(nullptr), nullptr);
    EXPECT_EQ(dc.GetPixel(0, 0), kBlack);
    dc.DeleteDC();
}

TEST(Gdi, CreateBitmapReadsWordAlignedRowsMostSignificantBitFirst)
{
    // 18 pixels wide: three bytes of each row are used, padded to four (16-bit words).
    const std::array<std::uint8_t, 8> bits{0b10100000, 0b01000000, 0xFF, 0xFF, 0b00000001, 0b10000000, 0x00, 0x00};
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(18, 2, 1, 1, bits.data()));
    EXPECT_EQ(bmp.Width(), 18);
    EXPECT_EQ(bmp.Height(), 2);
    const std::array<int, 18> row0{1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1};
    const std::array<int, 18> row1{0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int x = 0; x < 18; ++x) {
        EXPECT_EQ(bmp.GetPixel(x, 0), row0[x] ? kWhite : kBlack) << "x " << x;
        EXPECT_EQ(bmp.GetPixel(x, 1), row1[x] ? kWhite : kBlack) << "x " << x;
    }

    CBitmap blank;
    ASSERT_TRUE(blank.CreateBitmap(16, 16, 1, 1, nullptr));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(blank.GetPixel(i, 15 - i), kBlack);
    }

    CBitmap colour;
    EXPECT_FALSE(colour.CreateBitmap(4, 4, 1, 24, nullptr)); // only monochrome
    EXPECT_FALSE(colour.CreateBitmap(0, 4, 1, 1, nullptr));
    EXPECT_EQ(colour.GetPixel(0, 0), kInvalid);
}

TEST(Gdi, CompatibleBitmapIsBlackColour)
{
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateCompatibleBitmap(nullptr, 16, 16));
    EXPECT_EQ(bmp.GetPixel(0, 0), kBlack);
    EXPECT_EQ(bmp.GetPixel(15, 15), kBlack);
    EXPECT_EQ(bmp.GetPixel(16, 0), kInvalid);
    EXPECT_EQ(bmp.GetPixel(-1, 0), kInvalid);
    // A colour bitmap keeps colours that a monochrome one could not.
    MemDC dc(1, 1, false);
    dc.bitmap.Set(0, 0, kA);
    EXPECT_EQ(dc.bitmap.GetPixel(0, 0), kA);
}

TEST(Gdi, LoadBitmapReadsTheStripAsColour)
{
    CBitmap strip;
    ASSERT_TRUE(strip.LoadBitmap(130));
    EXPECT_EQ(strip.Width(), 48);
    EXPECT_EQ(strip.Height(), 128);
    EXPECT_EQ(strip.GetPixel(0, 0), kMagenta);
    EXPECT_EQ(strip.GetPixel(7, 7), RGB(255, 0, 0));
    EXPECT_EQ(strip.GetPixel(16 + 7, 7), RGB(128, 0, 0));

    CBitmap missing;
    EXPECT_FALSE(missing.LoadBitmap(9999));
    EXPECT_EQ(missing.Width(), 0);
}

TEST(Gdi, DeleteObjectReleasesTheBitmapButNotAContextStillUsingIt)
{
    CBitmap bmp;
    EXPECT_FALSE(bmp.DeleteObject());
    ASSERT_TRUE(bmp.CreateCompatibleBitmap(nullptr, 2, 2));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* old = dc.SelectObject(&bmp);
    EXPECT_TRUE(bmp.DeleteObject());
    EXPECT_EQ(bmp.Width(), 0);
    EXPECT_EQ(dc.GetPixel(1, 1), kBlack); // the context's pixels stay valid
    dc.SelectObject(old);
    dc.DeleteDC();
}

// Clipping: a copy that reaches past either bitmap changes only the pixels that have a
// source pixel and lie inside the destination.
struct ClipCase
{
    const char* name;
    int x, y, width, height, xSrc, ySrc;
    // Destination pixels (4 × 4) expected to hold a source pixel afterwards: the
    // source pixel's coordinates, or -1 where the destination keeps its own.
    std::array<std::array<int, 4>, 4> fromX, fromY;
};

void PrintTo(const ClipCase& c, std::ostream* os)
{
    *os << c.name;
}

class BitBltClip : public testing::TestWithParam<ClipCase>
{
};

TEST_P(BitBltClip, TouchesOnlyPixelsInsideBothBitmaps)
{
    const ClipCase& c = GetParam();
    MemDC src(3, 3, false);
    MemDC dst(4, 4, false);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            src.bitmap.Set(x, y, RGB(10 + x, 20 + y, 1));
        }
    }
    dst.bitmap.Fill(kMagenta);
    ASSERT_TRUE(dst.dc.BitBlt(c.x, c.y, c.width, c.height, &src.dc, c.xSrc, c.ySrc, SRCCOPY));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int sx = c.fromX[y][x];
            const int sy = c.fromY[y][x];
            const COLORREF expected = sx < 0 ? kMagenta : RGB(10 + sx, 20 + sy, 1);
            EXPECT_EQ(dst.dc.GetPixel(x, y), expected) << "at " << x << "," << y;
        }
    }
}

namespace {
constexpr int N = -1; // the destination pixel keeps its own colour
}
INSTANTIATE_TEST_SUITE_P(Gdi, BitBltClip,
                         testing::Values(
                             // 16 × 16 copy from (0,0): source 3 × 3 limits it.
                             ClipCase{"SourceSmallerThanArea",
                                      0,
                                      0,
                                      16,
                                      16,
                                      0,
                                      0,
                                      {{{0, 1, 2, N}, {0, 1, 2, N}, {0, 1, 2, N}, {N, N, N, N}}},
                                      {{{0, 0, 0, N}, {1, 1, 1, N}, {2, 2, 2, N}, {N, N, N, N}}}},
                             // Destination at (2,3): only 2 × 1 of it lies inside.
                             ClipCase{"PastTheDestinationEdge",
                                      2,
                                      3,
                                      3,
                                      3,
                                      0,
                                      0,
                                      {{{N, N, N, N}, {N, N, N, N}, {N, N, N, N}, {N, N, 0, 1}}},
                                      {{{N, N, N, N}, {N, N, N, N}, {N, N, N, N}, {N, N, 0, 0}}}},
                             // Destination at (-1,-2): source pixel (1,2) lands on (0,0).
                             ClipCase{"NegativeDestination",
                                      -1,
                                      -2,
                                      3,
                                      3,
                                      0,
                                      0,
                                      {{{1, 2, N, N}, {N, N, N, N}, {N, N, N, N}, {N, N, N, N}}},
                                      {{{2, 2, N, N}, {N, N, N, N}, {N, N, N, N}, {N, N, N, N}}}},
                             // Source from (-1,0): the first column has no source and stays.
                             ClipCase{"NegativeSource",
                                      0,
                                      0,
                                      2,
                                      2,
                                      -1,
                                      0,
                                      {{{N, 0, N, N}, {N, 0, N, N}, {N, N, N, N}, {N, N, N, N}}},
                                      {{{N, 0, N, N}, {N, 1, N, N}, {N, N, N, N}, {N, N, N, N}}}},
                             ClipCase{"SourceEntirelyOutside",
                                      0,
                                      0,
                                      4,
                                      4,
                                      3,
                                      0,
                                      {{{N, N, N, N}, {N, N, N, N}, {N, N, N, N}, {N, N, N, N}}},
                                      {{{N, N, N, N}, {N, N, N, N}, {N, N, N, N}, {N, N, N, N}}}},
                             ClipCase{"EmptyArea",
                                      0,
                                      0,
                                      0,
                                      3,
                                      0,
                                      0,
                                      {{{N, N, N, N}, {N, N, N, N}, {N, N, N, N}, {N, N, N, N}}},
                                      {{{N, N, N, N}, {N, N, N, N}, {N, N, N, N}, {N, N, N, N}}}}),
                         [](const testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

TEST(Gdi, BitBltWithinOneBitmapReadsTheOriginalPixels)
{
    MemDC m(4, 1, false);
    for (int x = 0; x < 4; ++x) {
        m.bitmap.Set(x, 0, RGB(x, 0, 0));
    }
    ASSERT_TRUE(m.dc.BitBlt(1, 0, 3, 1, &m.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(m.dc.GetPixel(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(m.dc.GetPixel(1, 0), RGB(0, 0, 0));
    EXPECT_EQ(m.dc.GetPixel(2, 0), RGB(1, 0, 0));
    EXPECT_EQ(m.dc.GetPixel(3, 0), RGB(2, 0, 0));
}

TEST(Gdi, BitBltNeedsTwoLiveContextsAndAKnownOperation)
{
    MemDC a(2, 2, false);
    MemDC b(2, 2, false);
    EXPECT_FALSE(a.dc.BitBlt(0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
    EXPECT_FALSE(a.dc.BitBlt(0, 0, 2, 2, &b.dc, 0, 0, 0x00BB0226)); // MERGEPAINT: not needed
    CDC never;
    EXPECT_FALSE(a.dc.BitBlt(0, 0, 2, 2, &never, 0, 0, SRCCOPY));
    EXPECT_FALSE(never.BitBlt(0, 0, 2, 2, &a.dc, 0, 0, SRCCOPY));
}

// The transparency trick of the LED indicator, on a 2 × 1 picture whose first pixel is the
// key colour: XOR the picture, AND the mask made from it, XOR the picture again.
TEST(Gdi, XorAndXorWithAMaskDrawsThroughTheKeyColour)
{
    MemDC picture(2, 1, false);
    picture.bitmap.Set(0, 0, kMagenta);
    picture.bitmap.Set(1, 0, RGB(255, 0, 0));
    MemDC mask(2, 1, true);
    MemDC work(2, 1, false);
    work.bitmap.Set(0, 0, kA);
    work.bitmap.Set(1, 0, kB);

    const COLORREF oldBk = picture.dc.SetBkColor(kMagenta);
    ASSERT_TRUE(mask.dc.BitBlt(0, 0, 2, 1, &picture.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(mask.dc.GetPixel(0, 0), kWhite);
    EXPECT_EQ(mask.dc.GetPixel(1, 0), kBlack);
    work.dc.SetBkColor(oldBk);
    work.dc.BitBlt(0, 0, 2, 1, &picture.dc, 0, 0, SRCINVERT);
    work.dc.BitBlt(0, 0, 2, 1, &mask.dc, 0, 0, SRCAND);
    work.dc.BitBlt(0, 0, 2, 1, &picture.dc, 0, 0, SRCINVERT);
    EXPECT_EQ(work.dc.GetPixel(0, 0), kA);
    EXPECT_EQ(work.dc.GetPixel(1, 0), RGB(255, 0, 0));
}

TEST(Gdi, DrawIconPaintsTheIconAtIconSizeOverTheBackground)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.fillRect(0, 0, 16, 32, QColor(255, 0, 0)); // left half red, right half transparent
    }
    const HICON icon = platform::IconHandleForResource(9001, QIcon(pixmap));
    MemDC m(40, 40, false);
    m.bitmap.Fill(kMagenta);
    ASSERT_TRUE(m.dc.DrawIcon(4, 4, icon));
    EXPECT_EQ(m.dc.GetPixel(4, 4), RGB(255, 0, 0));
    EXPECT_EQ(m.dc.GetPixel(19, 35), RGB(255, 0, 0));
    EXPECT_EQ(m.dc.GetPixel(20, 4), kMagenta); // transparent part of the icon
    EXPECT_EQ(m.dc.GetPixel(3, 4), kMagenta);  // outside the icon
    EXPECT_EQ(m.dc.GetPixel(4, 36), kMagenta);

    EXPECT_FALSE(m.dc.DrawIcon(0, 0, nullptr));
    MemDC mono(4, 4, true);
    EXPECT_FALSE(mono.dc.DrawIcon(0, 0, icon));
}
