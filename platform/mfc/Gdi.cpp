// Bitmaps, device contexts and BitBlt over QImage.
//
// Colour surfaces are QImage::Format_RGB32 (0xffRRGGBB per pixel); monochrome ones are
// QImage::Format_Mono, most significant bit first, index 0 black and 1 white. COLORREF
// is 0x00BBGGRR, so every crossing between the two goes through ToQRgb / ToColorRef.
#include "platform/mfc/Gdi.h"

#include "platform/mfc/Resource.h"
#include "platform/mfc/Surface.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
constexpr QRgb kRgbMask = 0x00FFFFFF;

QRgb ToQRgb(COLORREF c)
{
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}
COLORREF ToColorRef(QRgb c)
{
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

// A blank image (monochrome all 0, or colour all black). Blank images of one size and
// form share their pixels until one is drawn into (QImage copies on write): a lamp's
// drawing makes three memory contexts whose default 1 × 1 bitmaps are never drawn, and a
// work bitmap that its first BitBlt overwrites whole; their allocations were a good part
// of the lamp's cost. A few sizes are kept, as one drawing uses several.
QImage Blank(int width, int height, QImage::Format format)
{
    thread_local std::array<QImage, 4> kept;
    thread_local size_t next = 0;
    for (const QImage& image : kept)
        if (image.width() == width && image.height() == height && image.format() == format)
            return image;
    QImage image(width, height, format);
    if (format == QImage::Format_Mono) {
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        image.fill(0);
    } else {
        image.fill(qRgb(0, 0, 0));
    }
    kept[next] = image;
    next = (next + 1) % kept.size();
    return image;
}

QImage MakeMono(int width, int height)
{
    return Blank(width, height, QImage::Format_Mono);
}

bool MonoBit(const uchar* line, int x)
{
    return (line[x >> 3] >> (7 - (x & 7))) & 1;
}

void SetMonoBit(uchar* line, int x, bool bit)
{
    const uchar mask = static_cast<uchar>(0x80u >> (x & 7));
    if (bit) {
        line[x >> 3] |= mask;
    } else {
        line[x >> 3] &= static_cast<uchar>(~mask);
    }
}

// One raster operation on two pixel values: colour values (RGB in the low 24 bits) or
// monochrome bits (0 / 1) alike.
template <DWORD Rop> std::uint32_t Combine(std::uint32_t src, std::uint32_t dst)
{
    if constexpr (Rop == SRCCOPY) {
        return src;
    } else if constexpr (Rop == SRCINVERT) {
        return src ^ dst;
    } else {
        return src & dst;
    }
}

// The rectangle that a BitBlt touches, after clipping to both surfaces: width × height
// pixels from (dx, dy) in the destination and (sx, sy) in the source.
struct BltRect
{
    int dx, dy, sx, sy, width, height;
};

std::optional<BltRect> ClipBlt(int x, int y, int width, int height, int xSrc, int ySrc, const QImage& dst,
                               const QImage& src)
{
    // Move the left/top edges in by however far either side lies outside its surface.
    const int cutLeft = std::max({0, -x, -xSrc});
    const int cutTop = std::max({0, -y, -ySrc});
    BltRect r{x + cutLeft, y + cutTop, xSrc + cutLeft, ySrc + cutTop, width - cutLeft, height - cutTop};
    r.width = std::min({r.width, dst.width() - r.dx, src.width() - r.sx});
    r.height = std::min({r.height, dst.height() - r.dy, src.height() - r.sy});
    if (r.width <= 0 || r.height <= 0) {
        return std::nullopt;
    }
    return r;
}

// The four combinations of colour and monochrome surfaces. Source pixels are first
// brought into the destination's form (the conversion rules in Gdi.h), then combined.
// The rows are reached through one bits() call, which makes the destination's pixels its
// own once (scanLine() checks that for every row); colour to colour, the common case, runs
// on whole 32-bit pixels.
template <DWORD Rop>
void Blt(const BltRect& r, QImage& dst, const QImage& src, COLORREF srcBk, COLORREF dstBk, COLORREF dstText)
{
    const bool srcMono = src.format() == QImage::Format_Mono;
    const bool dstMono = dst.format() == QImage::Format_Mono;
    const QRgb srcKey = ToQRgb(srcBk) & kRgbMask;
    const QRgb one = ToQRgb(dstBk);
    const QRgb zero = ToQRgb(dstText);
    uchar* const dstBits = dst.bits();
    const qsizetype dstStride = dst.bytesPerLine();
    const uchar* const srcBits = src.constBits();
    const qsizetype srcStride = src.bytesPerLine();
    for (int row = 0; row < r.height; ++row) {
        const uchar* s = srcBits + (r.sy + row) * srcStride;
        uchar* d = dstBits + (r.dy + row) * dstStride;
        if (dstMono) {
            for (int i = 0; i < r.width; ++i) {
                const bool bit =
                    srcMono ? MonoBit(s, r.sx + i) : (reinterpret_cast<const QRgb*>(s)[r.sx + i] & kRgbMask) == srcKey;
                SetMonoBit(d, r.dx + i, Combine<Rop>(bit, MonoBit(d, r.dx + i)) != 0);
            }
        } else if (!srcMono) {
            const QRgb* sp = reinterpret_cast<const QRgb*>(s) + r.sx;
            QRgb* dp = reinterpret_cast<QRgb*>(d) + r.dx;
            for (int i = 0; i < r.width; ++i)
                dp[i] = 0xFF000000u | (Combine<Rop>(sp[i], dp[i]) & kRgbMask);
        } else {
            QRgb* dp = reinterpret_cast<QRgb*>(d) + r.dx;
            for (int i = 0; i < r.width; ++i)
                dp[i] = 0xFF000000u | (Combine<Rop>(MonoBit(s, r.sx + i) ? one : zero, dp[i]) & kRgbMask);
        }
    }
}
} // namespace

BOOL CGdiObject::DeleteObject()
{
    if (!m_surface) {
        return FALSE;
    }
    m_surface.reset();
    return TRUE;
}

BOOL CBitmap::LoadBitmap(UINT nIDResource)
{
    const std::span<const std::uint8_t> bytes = AfxFindBitmapResource(nIDResource);
    if (bytes.empty()) {
        std::fprintf(stderr, "LoadBitmap: no bitmap resource %u\n", nIDResource);
        return FALSE;
    }
    QImage image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "BMP");
    if (image.isNull()) {
        std::fprintf(stderr, "LoadBitmap: bitmap resource %u is not a readable BMP\n", nIDResource);
        return FALSE;
    }
    m_surface = std::make_shared<platform::Surface>(platform::Surface{image.convertToFormat(QImage::Format_RGB32)});
    return TRUE;
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits)
{
    if (nPlanes != 1 || nBitcount != 1) {
        std::fprintf(stderr, "CreateBitmap: only monochrome bitmaps are supported (%u planes, %u bits)\n", nPlanes,
                     nBitcount);
        return FALSE;
    }
    if (nWidth <= 0 || nHeight <= 0) {
        return FALSE;
    }
    QImage image = MakeMono(nWidth, nHeight);
    if (lpBits) {
        // Rows of the caller's bits are padded to 16 bits, most significant bit first.
        const auto* bits = static_cast<const uchar*>(lpBits);
        const int stride = (nWidth + 15) / 16 * 2;
        const int used = (nWidth + 7) / 8;
        for (int y = 0; y < nHeight; ++y) {
            std::memcpy(image.scanLine(y), bits + y * stride, static_cast<size_t>(used));
        }
    }
    m_surface = std::make_shared<platform::Surface>(platform::Surface{std::move(image)});
    return TRUE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* /*pDC*/, int nWidth, int nHeight)
{
    if (nWidth <= 0 || nHeight <= 0) {
        return FALSE;
    }
    m_surface = std::make_shared<platform::Surface>(platform::Surface{Blank(nWidth, nHeight, QImage::Format_RGB32)});
    return TRUE;
}

COLORREF CBitmap::GetPixel(int x, int y) const
{
    if (!m_surface || !m_surface->image.valid(x, y)) {
        return CLR_INVALID;
    }
    return ToColorRef(m_surface->image.pixel(x, y));
}

int CBitmap::Width() const
{
    return m_surface ? m_surface->image.width() : 0;
}
int CBitmap::Height() const
{
    return m_surface ? m_surface->image.height() : 0;
}

CDC::CDC() = default;
CDC::~CDC() = default;

BOOL CDC::CreateCompatibleDC(CDC* /*pDC*/)
{
    if (!m_defaultBitmap.CreateBitmap(1, 1, 1, 1, nullptr)) {
        return FALSE;
    }
    m_pSelected = &m_defaultBitmap;
    m_target = m_defaultBitmap.m_surface;
    return TRUE;
}

BOOL CDC::DeleteDC()
{
    if (!m_target) {
        return FALSE;
    }
    m_target.reset();
    m_pSelected = nullptr;
    m_defaultBitmap.DeleteObject();
    return TRUE;
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    // Only memory contexts take bitmaps; a window's context keeps its window.
    if (!pBitmap || !pBitmap->m_surface || !m_pSelected) {
        return nullptr;
    }
    CBitmap* previous = m_pSelected;
    m_pSelected = pBitmap;
    m_target = pBitmap->m_surface;
    return previous;
}

COLORREF CDC::SetBkColor(COLORREF color)
{
    const COLORREF previous = m_bkColor;
    m_bkColor = color;
    return previous;
}

COLORREF CDC::GetBkColor() const
{
    return m_bkColor;
}

COLORREF CDC::SetTextColor(COLORREF color)
{
    const COLORREF previous = m_textColor;
    m_textColor = color;
    return previous;
}

COLORREF CDC::GetTextColor() const
{
    return m_textColor;
}

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop)
{
    if (!m_target || !pSrcDC || !pSrcDC->m_target) {
        return FALSE;
    }
    if (dwRop != SRCCOPY && dwRop != SRCINVERT && dwRop != SRCAND) {
        std::fprintf(stderr, "BitBlt: raster operation %#x is not supported\n", static_cast<unsigned>(dwRop));
        return FALSE;
    }
    QImage& dst = m_target->image;
    const auto clipped = ClipBlt(x, y, nWidth, nHeight, xSrc, ySrc, dst, pSrcDC->m_target->image);
    if (!clipped) {
        return TRUE;
    }
    // A copy within one surface reads from a snapshot, so overlapping areas stay right.
    const QImage src = pSrcDC->m_target == m_target ? dst.copy() : pSrcDC->m_target->image;
    const COLORREF srcBk = pSrcDC->m_bkColor;
    switch (dwRop) {
    case SRCCOPY:
        Blt<SRCCOPY>(*clipped, dst, src, srcBk, m_bkColor, m_textColor);
        break;
    case SRCINVERT:
        Blt<SRCINVERT>(*clipped, dst, src, srcBk, m_bkColor, m_textColor);
        break;
    default:
        Blt<SRCAND>(*clipped, dst, src, srcBk, m_bkColor, m_textColor);
        break;
    }
    return TRUE;
}

COLORREF CDC::GetPixel(int x, int y) const
{
    if (!m_target || !m_target->image.valid(x, y)) {
        return CLR_INVALID;
    }
    return ToColorRef(m_target->image.pixel(x, y));
}
