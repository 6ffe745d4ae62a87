// Screenshots of the alignment view on a virtual X display, one left-to-right and one
// right-to-left language: the live frame of the simulated module with a mask painted by
// real pointer input, then Escape sending the painting to the module.
#include "VirtualDisplay.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ShotCase
{
    const char *name;
    int nLanguageId;
};

class AlignmentScreensTest : public ::testing::TestWithParam<ShotCase>
{
};

} // namespace

TEST_P(AlignmentScreensTest, LiveFrameAndPaintedMask)
{
    testsupport::VirtualDisplay sDisplay;
    if (!sDisplay.start(QStringLiteral("1920x1080x24")))
        GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(SCREENSHOT_DIR)));
    const QString sShot = QStringLiteral(SCREENSHOT_DIR "/alignment_%1.png").arg(GetParam().name);
    QFile::remove(sShot);

    QTemporaryDir sRuntime;
    QProcessEnvironment sEnv = QProcessEnvironment::systemEnvironment();
    sEnv.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(sDisplay.name()));
    sEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    sEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), sRuntime.path());
    sEnv.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess sProgram;
    sProgram.setProcessEnvironment(sEnv);
    sProgram.setProcessChannelMode(QProcess::SeparateChannels);
    sProgram.start(QStringLiteral(ALIGNMENT_SCREENS), {sShot, QString::number(GetParam().nLanguageId)});
    ASSERT_TRUE(sProgram.waitForFinished(60000));
    const QByteArray sOut = sProgram.readAllStandardOutput();
    ASSERT_EQ(sProgram.exitCode(), 0) << sProgram.readAllStandardError().right(3000).constData();
    EXPECT_TRUE(sOut.contains("mask chunks 58 flag 1")) << sOut.constData();

    QImage shot(sShot);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(1920, 1080));
    // The frame band 50 px inside the display, and the camera image centred on it.
    EXPECT_EQ(shot.pixelColor(50, 50), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(1869, 1029), QColor(Qt::black));
    EXPECT_TRUE(sOut.contains("label1 640 360")) << sOut.constData();
    // The live frame shows through the editor: the room, the projected picture, and red where
    // the module's stored mask lies and where the reflections were painted out.
    // (The editor's background of alpha 1 lifts dark pixels by one step.)
    EXPECT_NEAR(shot.pixelColor(640 + 20, 360 + 200).green(), 24, 1);
    EXPECT_NEAR(shot.pixelColor(640 + 300, 360 + 250).green(), 150, 1);
    EXPECT_EQ(shot.pixelColor(640 + 300, 360 + 250).red(), shot.pixelColor(640 + 300, 360 + 250).blue());
    EXPECT_EQ(shot.pixelColor(640 + 600, 360 + 30), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(640 + 480, 360 + 120), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(640 + 150, 360 + 280), QColor(255, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Languages, AlignmentScreensTest,
                         ::testing::Values(ShotCase{"english", 7}, ShotCase{"arabic", 1}),
                         [](const ::testing::TestParamInfo<ShotCase> &info) { return info.param.name; });
