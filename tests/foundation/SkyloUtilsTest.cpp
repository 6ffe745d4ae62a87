/*
 * Checks display listing and selection, scale factors, marker sizes and pauses without real
 * screens or real waiting. The SkyloUtils functions are static and are handed no source, so a
 * FakeDisplaySource or FakeSleeper has to exist before the call it is meant to serve. The display
 * tests set a layout, ask for it, and compare the answer with the order or the fallback that
 * callers storing a display index depend on.
 */
#include "foundation/SkyloUtils.h"
#include "FakeDisplaySource.h"
#include "FakeTime.h"

#include <gtest/gtest.h>

#include <ostream>

using testsupport::FakeDisplaySource;

// Readable rectangles in failure messages.
static void PrintTo(const QRect &r, std::ostream *os)
{
    *os << "QRect(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}

TEST(SkyloUtilsDisplays, OneDisplayAndTheEmptySecond)
{
    FakeDisplaySource displays;
    displays.setDisplays({QRect(0, 0, 1920, 1080)});
    QList<QRect> all;
    SkyloUtils::getWindowRectAll(all);
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0], QRect(0, 0, 1920, 1080));
    // QRect counts the right edge as the last pixel inside, so a width of 1920 from 0 ends at
    // 1919.
    EXPECT_EQ(all[0].right(), 1919);
    // Two entries are filled whatever the number of displays; a missing second one becomes an
    // empty rectangle at the origin.
    QRect two[2];
    SkyloUtils::getWindowRect(two);
    EXPECT_EQ(two[0], QRect(0, 0, 1920, 1080));
    EXPECT_EQ(two[1], QRect(0, 0, 0, 0));
}

TEST(SkyloUtilsDisplays, ExchangeSortedByLeftEdge)
{
    struct Case
    {
        QVector<QRect> enumerated;
        QList<QRect> sorted;
    };
    const QRect left(-1024, 100, 1024, 768), middle(0, 0, 1920, 1080), right(1920, 0, 1280, 800);
    const QRect below(0, 1080, 800, 600), rightBelow(1920, 800, 1280, 800);
    // In the last row the first element, at 1920, changes places with the one at 0, which puts it
    // behind its equal. A stable sort would leave the two in enumeration order and give other
    // indices.
    const Case cases[] = {
        {{right, middle, left}, {left, middle, right}},
        {{below, middle}, {below, middle}}, // same left edge: enumeration order stays
        // The exchange with the left display moves the first of two equal ones behind the
        // second; the stored display indices depend on this order.
        {{right, rightBelow, middle}, {middle, rightBelow, right}},
    };
    FakeDisplaySource displays;
    for (const Case &c : cases) {
        displays.setDisplays(c.enumerated);
        QList<QRect> all;
        SkyloUtils::getWindowRectAll(all);
        EXPECT_EQ(all, c.sorted) << c.enumerated.size() << " displays";
        // The pair has to be the first two of the sorted list, not of the enumeration.
        QRect two[2];
        SkyloUtils::getWindowRect(two);
        EXPECT_EQ(two[0], c.sorted[0]);
        EXPECT_EQ(two[1], c.sorted[1]);
    }
}

TEST(SkyloUtilsDisplays, CountAndEnumerationDisagree)
{
    FakeDisplaySource displays;
    // The display at 3000 is outside the reported count of 2. The other two are enumerated in the
    // wrong order, so the sort still has work to do.
    displays.setDisplays({QRect(1920, 0, 100, 100), QRect(0, 0, 1920, 1080), QRect(3000, 0, 10, 10)});
    displays.setMonitorCount(2); // third display dropped
    QList<QRect> all;
    SkyloUtils::getWindowRectAll(all);
    EXPECT_EQ(all, (QList<QRect>{QRect(0, 0, 1920, 1080), QRect(1920, 0, 100, 100)}));

    displays.setDisplays({QRect(0, 0, 1920, 1080)});
    displays.setMonitorCount(2); // one display missing: an empty entry, sorted like the others
    // The list still holds two entries from the call before, so a size of 2 shows that it is
    // replaced and not extended.
    SkyloUtils::getWindowRectAll(all);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0], QRect(0, 0, 1920, 1080));
    // The empty entry has left edge 0, equal to the real display's, so it stays behind it.
    EXPECT_EQ(all[1], QRect(0, 0, 0, 0));
}

TEST(SkyloUtilsDisplays, MonitorRectFallbacks)
{
    struct Case
    {
        QVector<QRect> enumerated;
        int n;
        QRect expected;
    };
    // The display at (0,0) is second after sorting, so its fallback differs from display 0.
    const QRect origin(0, 0, 1920, 1080), leftOfIt(-1280, 0, 1280, 1024), rightOfIt(1920, 0, 1280, 1024);
    // The left edge is 0 but the top is 10, so this one must not pass for the display at (0,0).
    const QRect offOrigin(0, 10, 1920, 1080), single(100, 100, 800, 600);
    // A valid index picks from the sorted list. Any other takes the display at (0,0), then display
    // 0, then an empty rectangle. With two displays sorted as -1280, 0 the index 2 is already too
    // large and gives the one at the origin, which is index 1.
    const Case cases[] = {
        {{origin, leftOfIt}, 0, leftOfIt},
        {{origin, leftOfIt}, 1, origin},
        {{origin, leftOfIt, rightOfIt}, 2, rightOfIt},
        {{origin, leftOfIt}, 2, origin},
        {{origin, leftOfIt}, 5, origin},
        {{origin, leftOfIt}, -1, origin},
        {{offOrigin, leftOfIt}, 2, leftOfIt}, // none at (0,0): display 0
        {{single}, 7, single},
        {{}, 0, QRect(0, 0, 0, 0)},
    };
    FakeDisplaySource displays;
    for (const Case &c : cases) {
        displays.setDisplays(c.enumerated);
        EXPECT_EQ(SkyloUtils::getMonitorRect(c.n), c.expected)
            << c.enumerated.size() << " displays, n " << c.n;
    }
    // The last table row left no displays at all, so both entries have to be empty.
    QRect two[2];
    SkyloUtils::getWindowRect(two);
    EXPECT_EQ(two[0], QRect(0, 0, 0, 0));
    EXPECT_EQ(two[1], QRect(0, 0, 0, 0));
}

TEST(SkyloUtilsDisplays, ScaleFactorByMatchingScreen)
{
    FakeDisplaySource displays;
    displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 2560, 1440)}, {96.0, 144.0});
    // The factor is the screen's DPI divided by 96, so 144 gives 1.5.
    EXPECT_DOUBLE_EQ(SkyloUtils::getScaleFactor(QRect(1920, 0, 2560, 1440)), 1.5);
    EXPECT_DOUBLE_EQ(SkyloUtils::getScaleFactor(QRect(0, 0, 1920, 1080)), 1.0);
    // The height is one pixel off. Only an exactly equal rectangle finds its screen, and without a
    // match the factor is 1.
    EXPECT_DOUBLE_EQ(SkyloUtils::getScaleFactor(QRect(1920, 0, 2560, 1439)), 1.0);
    displays.setMonitorCount(1); // screens beyond the reported count are not looked at
    EXPECT_DOUBLE_EQ(SkyloUtils::getScaleFactor(QRect(1920, 0, 2560, 1440)), 1.0);
}

TEST(SkyloUtilsGeometry, MarkerSizesAndMargins)
{
    struct Case
    {
        int w, h, large, small;
        double margin;
    };
    // In these rows the sizes are 50 and 40 times the larger of w/1280 and h/800, rounded to the
    // nearest pixel. 1366x768 gives 1.067 and so 53 and 43; 1024x768 gives 0.96 from the height
    // and so 48 and 38. The margin keeps its fraction.
    const Case cases[] = {
        {1280, 800, 50, 40, 70.0},   {1920, 1080, 75, 60, 105.0},   {1024, 768, 48, 38, 58.0},
        {1920, 1200, 75, 60, 105.0}, {1366, 768, 53, 43, 74.34375}, {1280, 720, 50, 40, 60.0},
    };
    for (const Case &c : cases) {
        int large = 0, small = 0;
        SkyloUtils::getMarkerSize(c.w, c.h, large, small);
        EXPECT_EQ(large, c.large) << c.w << "x" << c.h;
        EXPECT_EQ(small, c.small) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(SkyloUtils::getCalibMargin(c.w, c.h, true), c.margin) << c.w << "x" << c.h;
        // The flag makes no difference to the margin for these sizes.
        EXPECT_DOUBLE_EQ(SkyloUtils::getCalibMargin(c.w, c.h, false), c.margin);
    }
}

TEST(SkyloUtilsSleep, GoesThroughTheReplaceableSleeper)
{
    // Takes over the pauses while it exists; without it the first call would really wait four
    // seconds. Both lengths and their order are recorded.
    testsupport::FakeSleeper sleeper;
    SkyloUtils::sleepMs(4000);
    SkyloUtils::sleepMs(50);
    EXPECT_EQ(sleeper.pauses(), (QVector<int>{4000, 50}));
}
