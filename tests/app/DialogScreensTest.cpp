// The About box, the engineer dialog and the wizard's settings page on a real X display, at
// the resolutions the program meets, with screenshots for a person to look at in <build>/screens.
#include "PollWait.h"
#include "VirtualDisplay.h"
#include "XScreen.h"

#include <QColor>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class DialogScreensTest : public ::testing::Test
{
protected:
    // Starts the preview on the display; false when it does not come up.
    bool show(const QByteArray &sDisplay, const QStringList &sArgs)
    {
        QProcessEnvironment sEnv = QProcessEnvironment::systemEnvironment();
        sEnv.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(sDisplay));
        sEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        sEnv.remove(QStringLiteral("QT_FONT_DPI")); // the X server's resolution decides
        sEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_sRuntime.path());
        sEnv.insert(QStringLiteral("PLENVAR_DATA_DIR"), m_sRuntime.path()); // the settings' defaults
        m_sPreview.setProcessEnvironment(sEnv);
        m_sPreview.setProcessChannelMode(QProcess::SeparateChannels);
        m_sPreview.start(QStringLiteral(DIALOG_PREVIEW), sArgs);
        return testsupport::waitUntil(
                   [&] {
                       m_sPreview.waitForReadyRead(20);
                       m_sOutput += m_sPreview.readAllStandardOutput();
                       return m_sOutput.contains("shown") || m_sPreview.state() == QProcess::NotRunning;
                   },
                   8000) &&
               m_sOutput.contains("shown");
    }
    // The dialog's rectangle as the preview reports it.
    QRect reported() const
    {
        const QList<QByteArray> sParts = m_sOutput.mid(m_sOutput.indexOf("shown")).trimmed().split(' ');
        return sParts.size() == 5
                   ? QRect(sParts[1].toInt(), sParts[2].toInt(), sParts[3].toInt(), sParts[4].toInt())
                   : QRect();
    }
    // The screenshot, and the dialog cut out of it for a closer look.
    static void save(const QImage &sScreen, const QRect &sDialog, const QString &sName)
    {
        ASSERT_TRUE(sScreen.save(xscreen::screenshotFolder() + "/" + sName + ".png"));
        ASSERT_TRUE(sScreen.copy(sDialog.adjusted(-8, -8, 8, 8))
                        .save(xscreen::screenshotFolder() + "/" + sName + "-dialog.png"));
    }
    bool ended()
    {
        return testsupport::waitUntil([&] { return m_sPreview.waitForFinished(20); }, 4000);
    }
    ~DialogScreensTest() override
    {
        if (m_sPreview.state() != QProcess::NotRunning) {
            m_sPreview.kill();
            m_sPreview.waitForFinished(2000);
        }
    }
    // Distinct colours inside the rectangle: a drawn dialog has many, an empty one few.
    static int colours(const QImage &sImage, const QRect &sRect)
    {
        QSet<QRgb> sSeen;
        const QRect sIn = sRect.intersected(sImage.rect());
        for (int y = sIn.top(); y <= sIn.bottom(); y += 2)
            for (int x = sIn.left(); x <= sIn.right(); x += 2)
                sSeen.insert(sImage.pixel(x, y));
        return sSeen.size();
    }

    QTemporaryDir m_sRuntime;
    QProcess m_sPreview;
    QByteArray m_sOutput;
};

TEST_F(DialogScreensTest, AboutBoxAtEachResolutionClosesWithEscape)
{
    // Screen sizes whose millimetres come out whole at the resolution, so Qt sees it exactly.
    const struct
    {
        int nDpi;
        const char *pScreen;
        int nLanguageId; // 7 English, 1 Arabic (right to left)
        const char *pFirmware;
        QSize sSize;
        const char *pShot;
    } sCases[] = {
        {96, "1440x960x24", 7, "51.10", {400, 210}, "about-96-en"},
        {120, "1800x1200x24", 7, "51.10   51.12", {500, 262}, "about-120-en"},
        {144, "1440x1440x24", 7, "", {600, 315}, "about-144-en"},
        {96, "1440x960x24", 1, "51.10", {400, 210}, "about-96-ar"},
    };
    for (const auto &c : sCases) {
        SCOPED_TRACE(c.pShot);
        testsupport::VirtualDisplay sDisplay;
        if (!sDisplay.start(c.pScreen, c.nDpi))
            GTEST_SKIP() << "no Xvfb";
        m_sOutput.clear();
        ASSERT_TRUE(show(sDisplay.name(), {"about", QString::number(c.nLanguageId), c.pFirmware}))
            << m_sPreview.readAllStandardError().constData();
        // The English title is found on the X display itself.
        const QRect sWindow =
            c.nLanguageId == 7 ? xscreen::findWindow(sDisplay.name(), "About Plenvar") : reported();
        EXPECT_EQ(sWindow.size(), c.sSize);
        EXPECT_EQ(reported().size(), c.sSize);
        const QImage sScreen = xscreen::grab(sDisplay.name());
        ASSERT_FALSE(sScreen.isNull());
        save(sScreen, sWindow, c.pShot);
        EXPECT_GT(colours(sScreen, sWindow), 20); // picture, texts and button are drawn
        // Escape closes the box, and with it the preview.
        ASSERT_TRUE(xscreen::xdotool(sDisplay.name(), {"key", "Escape"}));
        EXPECT_TRUE(ended());
        m_sPreview.waitForFinished(1000);
    }
}

TEST_F(DialogScreensTest, EngineerDialogSitsAtTheBottomRight)
{
    testsupport::VirtualDisplay sDisplay;
    if (!sDisplay.start("1280x800x24", 96))
        GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(show(sDisplay.name(), {"engineer", "0"})) << m_sPreview.readAllStandardError().constData();
    const QRect sWindow = xscreen::findWindow(sDisplay.name(), "Engineer Mode");
    EXPECT_EQ(sWindow, QRect(1279 - 338 - 8, 799 - 414 - 8, 338, 414));
    const QImage sScreen = xscreen::grab(sDisplay.name());
    ASSERT_FALSE(sScreen.isNull());
    save(sScreen, sWindow, "engineer-96");
    EXPECT_GT(colours(sScreen, sWindow), 20);
    // OK hides it; the preview ends with it.
    ASSERT_TRUE(xscreen::xdotool(sDisplay.name(), {"mousemove", QString::number(sWindow.x() + 280),
                                                   QString::number(sWindow.y() + 385), "click", "1"}));
    EXPECT_TRUE(ended());
}

// The settings page in the languages whose texts are longest and in a right-to-left one, on
// the smallest display the program meets: every text whole, at the size the program picks.
TEST_F(DialogScreensTest, WizardSettingsPageInLongAndRightToLeftLanguages)
{
    const struct
    {
        int nLanguageId;
        const char *pShot;
    } sCases[] = {{11, "wizard-settings-de"}, {21, "wizard-settings-ru"}, {1, "wizard-settings-ar"}};
    for (const auto &c : sCases) {
        SCOPED_TRACE(c.pShot);
        testsupport::VirtualDisplay sDisplay;
        if (!sDisplay.start("1280x800x24", 96))
            GTEST_SKIP() << "no Xvfb";
        m_sOutput.clear();
        ASSERT_TRUE(show(sDisplay.name(), {"wizard", QString::number(c.nLanguageId)}))
            << m_sPreview.readAllStandardError().constData();
        const QRect sWindow = reported();
        EXPECT_EQ(sWindow.size(), QSize(560, 450));
        const QImage sScreen = xscreen::grab(sDisplay.name());
        ASSERT_FALSE(sScreen.isNull());
        save(sScreen, sWindow, c.pShot);
        EXPECT_GT(colours(sScreen, sWindow), 20);
        // Escape hides the wizard, and with it the preview ends.
        ASSERT_TRUE(xscreen::xdotool(sDisplay.name(), {"key", "Escape"}));
        EXPECT_TRUE(ended());
    }
}

} // namespace
