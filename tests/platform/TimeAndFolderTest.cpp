/*
 * Checks the time, data folder and display services of the platform layer. Fakes made in a scope
 * replace the real clock and sleeper until that scope ends; the folder is steered through
 * environment variables, and the displays are compared with what Qt reports.
 */
#include "FakeTime.h"
#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "platform/DisplaySource.h"
#include "platform/Sleeper.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

TEST(SleeperAndClock, FakesReplaceTheRealOnesAndRecordPauses)
{
    {
        testsupport::FakeClock clock;
        // The sleeper is given the clock, so pauses move fake time: 1000 + 10 gives exactly 1010
        // ms.
        testsupport::FakeSleeper sleeper(&clock);
        platform::ElapsedTimer timer;
        timer.start();
        platform::sleeper().sleepMs(1000);
        platform::sleeper().sleepMs(10);
        EXPECT_EQ(timer.elapsedMs(), 1010);
        EXPECT_TRUE(timer.hasExpired(1000));
        EXPECT_EQ(sleeper.pauses(), (QVector<int>{1000, 10}));
    }
    // Back to the real clock: it moves forward on its own.
    const int64_t before = platform::clock().nowMs();
    platform::sleeper().sleepMs(2);
    EXPECT_GE(platform::clock().nowMs(), before + 2);
}

TEST(DataFolder, EnvironmentOverridesTheXdgLocation)
{
    qputenv(platform::kDataFolderEnv, "/tmp/plenvar-folder");
    EXPECT_EQ(platform::commonDataFolder(), "/tmp/plenvar-folder");
    // Cleared first so that only the XDG variable can decide the next result.
    qunsetenv(platform::kDataFolderEnv);
    qputenv("XDG_DATA_HOME", "/tmp/xdg-data");
    EXPECT_EQ(platform::commonDataFolder(), "/tmp/xdg-data");
    qunsetenv("XDG_DATA_HOME");
}

TEST(QScreenDisplaySource, ReportsWholeScreenGeometryAndDpi)
{
    const platform::DisplaySource &source = platform::displaySource();
    ASSERT_EQ(source.monitorCount(), QGuiApplication::screens().size());
    ASSERT_GE(source.monitorCount(), 1);
    const QRect g = QGuiApplication::primaryScreen()->geometry();
    const auto m = source.monitors().at(0);
    EXPECT_EQ(m.left, g.left());
    EXPECT_EQ(m.top, g.top());
    // Right and bottom are exclusive: left plus width, one more than QRect::right() gives.
    EXPECT_EQ(m.right, g.left() + g.width());
    EXPECT_EQ(m.bottom, g.top() + g.height());
    EXPECT_DOUBLE_EQ(source.screens().at(0).logicalDpi, 96.0); // QT_FONT_DPI=96
}
