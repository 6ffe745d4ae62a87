// Screenshots of the alignment view on a virtual X display, in left-to-right languages and
// a right-to-left one: the live frame of the simulated module with a mask painted by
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
    QSize screen;
};

class AlignmentScreensTest : public ::testing::TestWithParam<ShotCase>
{
};

} // namespace

TEST_P(AlignmentScreensTest, LiveFrameAndPaintedMask)
{
    const QSize sScreen = GetParam().screen;
    testsupport::VirtualDisplay sDisplay;
    if (!sDisplay.start(QStringLiteral("%1x%2x24").arg(sScreen.width()).arg(sScreen.height())))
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
    EXPECT_EQ(shot.size(), sScreen);
    // The frame band 50 px inside the display, and the camera image centred on it.
    EXPECT_EQ(shot.pixelColor(50, 50), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(sScreen.width() - 51, sScreen.height() - 51), QColor(Qt::black));
    const QPoint o(sScreen.width() / 2 - 320, sScreen.height() / 2 - 180);
    EXPECT_TRUE(sOut.contains(QStringLiteral("label1 %1 %2").arg(o.x()).arg(o.y()).toLatin1()))
        << sOut.constData();
    // The live frame shows through the editor: the room, the projected picture, and red where
    // the module's stored mask lies and where the reflections were painted out.
    // (The editor's background of alpha 1 lifts dark pixels by one step.)
    EXPECT_NEAR(shot.pixelColor(o + QPoint(20, 200)).green(), 24, 1);
    EXPECT_NEAR(shot.pixelColor(o + QPoint(300, 250)).green(), 150, 1);
    EXPECT_EQ(shot.pixelColor(o + QPoint(300, 250)).red(), shot.pixelColor(o + QPoint(300, 250)).blue());
    EXPECT_EQ(shot.pixelColor(o + QPoint(600, 30)), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(o + QPoint(480, 120)), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(o + QPoint(150, 280)), QColor(255, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Languages, AlignmentScreensTest,
                         // The mask tools' longest texts and a right-to-left one on the
                         // smallest wide display, where the tools stand right of the image.
                         ::testing::Values(ShotCase{"english", 7, {1920, 1080}},
                                           ShotCase{"german", 11, {1280, 800}},
                                           ShotCase{"russian", 21, {1280, 800}},
                                           ShotCase{"arabic", 1, {1280, 800}}),
                         [](const ::testing::TestParamInfo<ShotCase> &info) { return info.param.name; });
