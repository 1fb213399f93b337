// The LED image strip as the program embeds it (bitmap 130): format, palette, cell grid,
// body colours, and the transparency key that the LED control relies on.
#include "platform/mfc/Resource.h"

#include <QImage>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <span>

namespace {
constexpr UINT kStripId = 130;
constexpr int kCell = 16;
constexpr QRgb kKey = qRgb(255, 0, 255);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kLightGrey = qRgb(192, 192, 192);
constexpr QRgb kDarkGrey = qRgb(128, 128, 128);

std::uint32_t Le32(std::span<const std::uint8_t> b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t Le16(std::span<const std::uint8_t> b, size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

QImage LoadStrip()
{
    const auto bytes = AfxFindBitmapResource(kStripId);
    return QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "BMP").convertToFormat(QImage::Format_RGB32);
}

// Body colour of each cell: [row][column], rows red, green, yellow, blue (round, then
// square), columns lit, dark, grey.
constexpr std::array<std::array<QRgb, 3>, 4> kBodies{{
    {qRgb(255, 0, 0), qRgb(128, 0, 0), qRgb(128, 128, 128)},
    {qRgb(0, 255, 0), qRgb(0, 128, 0), qRgb(128, 128, 128)},
    {qRgb(255, 255, 0), qRgb(128, 128, 0), qRgb(128, 128, 128)},
    {qRgb(0, 0, 255), qRgb(0, 0, 128), qRgb(128, 128, 128)},
}};

struct Cell
{
    int row, column;
    int left() const { return column * kCell; }
    int top() const { return row * kCell; }
    bool round() const { return row < 4; }
    QRgb body() const { return kBodies[row % 4][column]; }
};

std::vector<Cell> AllCells()
{
    std::vector<Cell> cells;
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 3; ++column) {
            cells.push_back({row, column});
        }
    }
    return cells;
}

QRgb At(const QImage& strip, const Cell& c, int x, int y)
{
    return strip.pixel(c.left() + x, c.top() + y) | 0xFF000000;
}
} // namespace

TEST(LedStrip, IsA48By128FourBitBmpWithTheStandardPalette)
{
    const auto b = AfxFindBitmapResource(kStripId);
    ASSERT_GE(b.size(), 54u + 64u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    const std::uint32_t infoSize = Le32(b, 14);
    EXPECT_EQ(static_cast<std::int32_t>(Le32(b, 18)), 48);
    EXPECT_EQ(static_cast<std::int32_t>(Le32(b, 22)), 128);
    EXPECT_EQ(Le16(b, 26), 1);  // planes
    EXPECT_EQ(Le16(b, 28), 4);  // bits per pixel
    EXPECT_EQ(Le32(b, 30), 0u); // uncompressed

    // The 16 colours in the order of the Windows system palette, stored as B, G, R, 0.
    constexpr std::array<std::array<std::uint8_t, 3>, 16> kPalette{{
        {0, 0, 0},
        {128, 0, 0},
        {0, 128, 0},
        {128, 128, 0},
        {0, 0, 128},
        {128, 0, 128},
        {0, 128, 128},
        {192, 192, 192},
        {128, 128, 128},
        {255, 0, 0},
        {0, 255, 0},
        {255, 255, 0},
        {0, 0, 255},
        {255, 0, 255},
        {0, 255, 255},
        {255, 255, 255},
    }};
    const size_t palette = 14 + infoSize;
    ASSERT_GE(b.size(), palette + 64);
    for (size_t i = 0; i < kPalette.size(); ++i) {
        const auto& [r, g, bl] = kPalette[i];
        EXPECT_EQ(b[palette + 4 * i + 0], bl) << "entry " << i;
        EXPECT_EQ(b[palette + 4 * i + 1], g) << "entry " << i;
        EXPECT_EQ(b[palette + 4 * i + 2], r) << "entry " << i;
    }
    EXPECT_EQ(Le32(b, 10), palette + 64); // pixels follow the palette
}

TEST(LedStrip, EachCellShowsItsBodyColourAcrossA7PixelLamp)
{
    const QImage strip = LoadStrip();
    ASSERT_EQ(strip.size(), QSize(48, 128));
    for (const Cell& c : AllCells()) {
        SCOPED_TRACE(testing::Message() << "cell x " << c.left() << " y " << c.top());
        // Through the lamp's centre the body runs from pixel 4 to 10, both ways, between
        // the light grey ring at 3 and 11 (the rim outside may share the grey body's colour).
        for (int i = 3; i <= 11; ++i) {
            const bool inBody = i >= 4 && i <= 10;
            EXPECT_EQ(At(strip, c, i, 7) == c.body(), inBody) << "row 7, x " << i;
            EXPECT_EQ(At(strip, c, 7, i) == c.body(), inBody) << "column 7, y " << i;
        }
        if (!c.round()) {
            for (int y = 4; y <= 10; ++y) {
                for (int x = 4; x <= 10; ++x) {
                    EXPECT_EQ(At(strip, c, x, y), c.body()) << x << "," << y;
                }
            }
        }
    }
}

TEST(LedStrip, KeyColourFillsExactlyTheOutsideOfEachLamp)
{
    const QImage strip = LoadStrip();
    // The key pixels must be the same in every cell of a shape, or switching colour or
    // state would uncover a different part of the background.
    std::array<std::array<std::array<bool, kCell>, kCell>, 2> firstMask{};
    std::array<bool, 2> haveMask{};
    for (const Cell& c : AllCells()) {
        SCOPED_TRACE(testing::Message() << "cell x " << c.left() << " y " << c.top());
        std::array<std::array<bool, kCell>, kCell> key{};
        int keyCount = 0;
        for (int y = 0; y < kCell; ++y) {
            for (int x = 0; x < kCell; ++x) {
                key[y][x] = At(strip, c, x, y) == kKey;
                keyCount += key[y][x];
                if (x < 2 || x > 12 || y < 2 || y > 12) {
                    EXPECT_TRUE(key[y][x]) << "outside the lamp area at " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(keyCount, c.round() ? 167 : 135);
        // No key pixel inside a lamp: in every row and column the lamp is one unbroken run.
        for (int i = 0; i < kCell; ++i) {
            int rowFirst = -1, rowLast = -1, colFirst = -1, colLast = -1;
            for (int j = 0; j < kCell; ++j) {
                if (!key[i][j]) {
                    rowLast = j;
                    rowFirst = rowFirst < 0 ? j : rowFirst;
                }
                if (!key[j][i]) {
                    colLast = j;
                    colFirst = colFirst < 0 ? j : colFirst;
                }
            }
            for (int j = rowFirst; rowFirst >= 0 && j <= rowLast; ++j) {
                EXPECT_FALSE(key[i][j]) << "key inside the lamp at " << j << "," << i;
            }
            for (int j = colFirst; colFirst >= 0 && j <= colLast; ++j) {
                EXPECT_FALSE(key[j][i]) << "key inside the lamp at " << i << "," << j;
            }
        }
        const int shape = c.round() ? 0 : 1;
        if (!haveMask[shape]) {
            firstMask[shape] = key;
            haveMask[shape] = true;
        }
        EXPECT_EQ(key, firstMask[shape]) << "key pixels differ from the first cell of this shape";
    }
}

TEST(LedStrip, RoundLampsHaveAHighlightAndAShadedRim)
{
    const QImage strip = LoadStrip();
    for (const Cell& c : AllCells()) {
        if (!c.round()) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "cell x " << c.left() << " y " << c.top());
        // The highlight: three white pixels in the disc (radius 3 around (7, 7)), all in
        // its upper left quarter.
        int highlight = 0;
        for (int y = 4; y <= 10; ++y) {
            for (int x = 4; x <= 10; ++x) {
                if ((x - 7) * (x - 7) + (y - 7) * (y - 7) <= 9 && At(strip, c, x, y) == kWhite) {
                    ++highlight;
                    EXPECT_TRUE(x <= 7 && y <= 7 && x + y < 14) << "highlight pixel at " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(highlight, 3);
        // The rim: dark grey at the top and left ends of the centre lines, white at the
        // bottom and right ends, light grey just inside.
        EXPECT_EQ(At(strip, c, 7, 2), kDarkGrey);
        EXPECT_EQ(At(strip, c, 2, 7), kDarkGrey);
        EXPECT_EQ(At(strip, c, 7, 12), kWhite);
        EXPECT_EQ(At(strip, c, 12, 7), kWhite);
        EXPECT_EQ(At(strip, c, 7, 3), kLightGrey);
        EXPECT_EQ(At(strip, c, 3, 7), kLightGrey);
        EXPECT_EQ(At(strip, c, 7, 11), kLightGrey);
        EXPECT_EQ(At(strip, c, 11, 7), kLightGrey);
    }
}

TEST(LedStrip, SquareLampsHaveALightGreyRingInARaisedFrame)
{
    const QImage strip = LoadStrip();
    for (const Cell& c : AllCells()) {
        if (c.round()) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "cell x " << c.left() << " y " << c.top());
        for (int i = 3; i <= 11; ++i) {
            EXPECT_EQ(At(strip, c, i, 2), kWhite) << "top edge " << i;
            EXPECT_EQ(At(strip, c, 2, i), kWhite) << "left edge " << i;
            EXPECT_EQ(At(strip, c, i, 12), kDarkGrey) << "bottom edge " << i;
            EXPECT_EQ(At(strip, c, 12, i), kDarkGrey) << "right edge " << i;
            EXPECT_EQ(At(strip, c, i, 3), kLightGrey) << "ring top " << i;
            EXPECT_EQ(At(strip, c, 3, i), kLightGrey) << "ring left " << i;
            EXPECT_EQ(At(strip, c, i, 11), kLightGrey) << "ring bottom " << i;
            EXPECT_EQ(At(strip, c, 11, i), kLightGrey) << "ring right " << i;
        }
    }
}

TEST(LedStrip, UnknownBitmapIdsFindNothing)
{
    EXPECT_TRUE(AfxFindBitmapResource(0).empty());
    EXPECT_TRUE(AfxFindBitmapResource(131).empty());
}
