#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

double luminance(QRgb nPixel)
{
    auto channel = [](int n) {
        const double c = n / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(nPixel)) + 0.7152 * channel(qGreen(nPixel)) +
           0.0722 * channel(qBlue(nPixel));
}

TEST(Pictures, IconIsALargeSquareWithATransparentCorner)
{
    const QImage sIcon(QStringLiteral(":/Skylo/icon"));
    ASSERT_FALSE(sIcon.isNull());
    EXPECT_EQ(sIcon.width(), sIcon.height());
    EXPECT_GE(sIcon.width(), 256);
    EXPECT_EQ(qAlpha(sIcon.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(sIcon.pixel(sIcon.width() / 2, sIcon.height() / 2)), 255);
}

TEST(Pictures, WhiteLoadingTextReadsOnTheSplash)
{
    const QImage sSplash(QStringLiteral(":/Skylo/splash"));
    ASSERT_FALSE(sSplash.isNull());
    EXPECT_EQ(sSplash.size(), QSize(480, 300));
    // Where a left-aligned message is written: the top-left band, a line of text high.
    double dBrightest = 0.0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 240; ++x)
            dBrightest = std::max(dBrightest, luminance(sSplash.pixel(x, y)));
    EXPECT_GE((1.0 + 0.05) / (dBrightest + 0.05), 7.0); // contrast of white on the band's brightest pixel
}

TEST(Pictures, AboutPictureIsASquareEmblemForItsLabel)
{
    const QImage sAbout(QStringLiteral(":/Skylo/about"));
    ASSERT_FALSE(sAbout.isNull());
    EXPECT_EQ(sAbout.width(), sAbout.height());
    // Sharp up to the label's 96 px at 144 dpi.
    EXPECT_GE(sAbout.width(), 96);
    EXPECT_EQ(qAlpha(sAbout.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(sAbout.pixel(sAbout.width() / 2, sAbout.height() / 2)), 255);
}

} // namespace
