// The calibration window on a real X server (Xvfb): the pattern screen and the manual screen
// in English and in Arabic, photographed for a person to look at, and left with Escape pressed
// by xdotool.
#include "VirtualDisplay.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

struct Shot
{
    const char *name;
    const char *mode;
    int language; // language id: index + 1
};

class CalibDlgXvfb : public ::testing::TestWithParam<Shot>
{
};

TEST_P(CalibDlgXvfb, ShowsPhotographsAndLeavesWithEscape)
{
    testsupport::VirtualDisplay display;
    if (!display.start() || QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "no Xvfb or xdotool";
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    const QString png = QStringLiteral(SCREENSHOT_DIR) + "/calib_" + GetParam().name + ".png";
    QFile::remove(png);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromLatin1(display.name()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    QProcess helper;
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(CALIB_DLG_HELPER),
                 {GetParam().mode, QString::number(GetParam().language), png});
    ASSERT_TRUE(helper.waitForStarted(5000));
    QByteArray out;
    while (!out.contains("shown") && helper.state() == QProcess::Running && helper.waitForReadyRead(10000))
        out += helper.readAllStandardOutput();
    ASSERT_TRUE(out.contains("shown")) << helper.readAllStandardError().right(2000).constData();

    QProcess key;
    key.setProcessEnvironment(env);
    key.start("xdotool", {"key", "Escape"});
    key.waitForFinished(5000);
    ASSERT_TRUE(helper.waitForFinished(8000));
    out += helper.readAllStandardOutput();
    EXPECT_TRUE(out.contains("done"));
    EXPECT_EQ(helper.exitCode(), 0);

    const QImage image(png);
    ASSERT_EQ(image.size(), QSize(1280, 800));
    if (QByteArray(GetParam().mode) == "pattern") {
        // White screen, circles on the top row, the middle marker's black ring at W / 2.
        EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(70, 70), QColor(Qt::black));
        EXPECT_EQ(image.pixelColor(640, 70), QColor(Qt::black));
        EXPECT_EQ(image.pixelColor(640 - 3 * 17 + 2, 290), QColor(Qt::black));
        EXPECT_EQ(image.pixelColor(640, 400), QColor(Qt::white));
    } else {
        // The dark background, white writing below the centre, red progress arcs on mark 0.
        EXPECT_LT(image.pixelColor(100, 700).lightness(), 60);
        int red = 0;
        for (int y = 0; y < 140; ++y)
            for (int x = 0; x < 140; ++x)
                red += image.pixelColor(x, y) == QColor(255, 0, 0);
        EXPECT_GT(red, 100);
        int white = 0;
        for (int y = 400; y < 500; ++y)
            for (int x = 190; x < 1090; ++x)
                white += image.pixelColor(x, y).lightness() > 200;
        EXPECT_GT(white, 200);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, CalibDlgXvfb,
                         ::testing::Values(Shot{"pattern", "pattern", 7}, Shot{"manual_english", "manual", 7},
                                           Shot{"manual_arabic", "manual", 1}),
                         [](const ::testing::TestParamInfo<Shot> &info) { return info.param.name; });

} // namespace
