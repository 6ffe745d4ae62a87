#include "foundation/SkyloUtils.h"
#include "FakeDisplaySource.h"
#include "FakeTime.h"

#include <gtest/gtest.h>

using testsupport::FakeDisplaySource;

TEST(SkyloUtilsDisplays, OneDisplayAndTheEmptySecond)
{
    FakeDisplaySource displays;
    displays.setDisplays({QRect(0, 0, 1920, 1080)});
    QList<QRect> all;
    SkyloUtils::getWindowRectAll(all);
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0], QRect(0, 0, 1920, 1080));
    EXPECT_EQ(all[0].right(), 1919);
    QRect two[2];
    SkyloUtils::getWindowRect(two);
    EXPECT_EQ(two[0], QRect(0, 0, 1920, 1080));
    EXPECT_EQ(two[1], QRect(0, 0, 0, 0));
}

TEST(SkyloUtilsDisplays, SortedByLeftEdgeWithStableTies)
{
    FakeDisplaySource displays;
    displays.setDisplays({QRect(1920, 0, 1280, 800), QRect(0, 0, 1920, 1080), QRect(-1024, 100, 1024, 768)});
    QList<QRect> all;
    SkyloUtils::getWindowRectAll(all);
    EXPECT_EQ(all, (QList<QRect>{QRect(-1024, 100, 1024, 768), QRect(0, 0, 1920, 1080),
                                 QRect(1920, 0, 1280, 800)}));
    QRect two[2];
    SkyloUtils::getWindowRect(two);
    EXPECT_EQ(two[0], QRect(-1024, 100, 1024, 768));
    EXPECT_EQ(two[1], QRect(0, 0, 1920, 1080));

    // Same left edge: enumeration order stays.
    displays.setDisplays({QRect(0, 1080, 800, 600), QRect(0, 0, 1920, 1080)});
    SkyloUtils::getWindowRectAll(all);
    EXPECT_EQ(all, (QList<QRect>{QRect(0, 1080, 800, 600), QRect(0, 0, 1920, 1080)}));
}

TEST(SkyloUtilsDisplays, CountAndEnumerationDisagree)
{
    FakeDisplaySource displays;
    displays.setDisplays({QRect(1920, 0, 100, 100), QRect(0, 0, 1920, 1080), QRect(3000, 0, 10, 10)});
    displays.setMonitorCount(2); // third display dropped
    QList<QRect> all;
    SkyloUtils::getWindowRectAll(all);
    EXPECT_EQ(all, (QList<QRect>{QRect(0, 0, 1920, 1080), QRect(1920, 0, 100, 100)}));

    displays.setDisplays({QRect(0, 0, 1920, 1080)});
    displays.setMonitorCount(2); // one display missing: an empty entry, sorted like the others
    SkyloUtils::getWindowRectAll(all);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0], QRect(0, 0, 1920, 1080));
    EXPECT_EQ(all[1], QRect(0, 0, 0, 0));
}

TEST(SkyloUtilsDisplays, MonitorRectFallbacks)
{
    FakeDisplaySource displays;
    displays.setDisplays({QRect(1920, 0, 1280, 1024), QRect(0, 0, 1920, 1080)});
    EXPECT_EQ(SkyloUtils::getMonitorRect(1), QRect(1920, 0, 1280, 1024));
    EXPECT_EQ(SkyloUtils::getMonitorRect(5), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(SkyloUtils::getMonitorRect(-1), QRect(0, 0, 1920, 1080));

    displays.setDisplays({QRect(-1920, 50, 1920, 1080), QRect(0, 10, 1920, 1080)}); // none at (0,0)
    EXPECT_EQ(SkyloUtils::getMonitorRect(2), QRect(-1920, 50, 1920, 1080));

    displays.setDisplays({QRect(100, 100, 800, 600)});
    EXPECT_EQ(SkyloUtils::getMonitorRect(7), QRect(100, 100, 800, 600));

    displays.setDisplays({});
    EXPECT_EQ(SkyloUtils::getMonitorRect(0), QRect(0, 0, 0, 0));
    QRect two[2];
    SkyloUtils::getWindowRect(two);
    EXPECT_EQ(two[0], QRect(0, 0, 0, 0));
    EXPECT_EQ(two[1], QRect(0, 0, 0, 0));
}

TEST(SkyloUtilsDisplays, ScaleFactorByMatchingScreen)
{
    FakeDisplaySource displays;
    displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 2560, 1440)}, {96.0, 144.0});
    EXPECT_DOUBLE_EQ(SkyloUtils::getScaleFactor(QRect(1920, 0, 2560, 1440)), 1.5);
    EXPECT_DOUBLE_EQ(SkyloUtils::getScaleFactor(QRect(0, 0, 1920, 1080)), 1.0);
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
        EXPECT_DOUBLE_EQ(SkyloUtils::getCalibMargin(c.w, c.h, false), c.margin);
    }
}

TEST(SkyloUtilsSleep, GoesThroughTheReplaceableSleeper)
{
    testsupport::FakeSleeper sleeper;
    SkyloUtils::sleepMs(4000);
    SkyloUtils::sleepMs(50);
    EXPECT_EQ(sleeper.pauses(), (QVector<int>{4000, 50}));
}
