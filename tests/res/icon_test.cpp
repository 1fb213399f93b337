// The program's icon for the desktop's icon theme: besides the 32-pixel one compiled into the
// program, 48, 64, 128 and 256 pixels, each the same drawing (res/make_icon.py) at its size.
#include <QColor>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {
const QString kResDir = QStringLiteral(QUORVANE_RES_DIR);

// The mean difference of two images of one size, per channel (alpha included), 0..255.
double MeanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 4; ++i)
            sum += std::abs(p[i] - q[i]);
    }
    return sum / (x.width() * x.height() * 4.0);
}

TEST(AppIcon, EverySizeIsTheOneDrawingAtItsSize)
{
    const QImage small(kResDir + "/quorvane.png");
    ASSERT_EQ(small.size(), QSize(32, 32));
    for (int size : {48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage icon(kResDir + QString("/icons/quorvane-%1.png").arg(size));
        ASSERT_EQ(icon.size(), QSize(size, size));
        EXPECT_TRUE(icon.hasAlphaChannel());
        // The corners are outside the rounded square: transparent, as at 32 pixels.
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(icon.pixel(size - 1, size - 1)), 0);
        // Brought down to 32 pixels it is the compiled-in icon, give or take the sampling.
        const QImage down = icon.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(MeanDifference(down, small), 5.0);
        // Drawn at its size, not blown up: the 32-pixel icon enlarged is visibly blurrier.
        const QImage up = small.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_GT(MeanDifference(up, icon), 4.0);
    }
}
} // namespace
