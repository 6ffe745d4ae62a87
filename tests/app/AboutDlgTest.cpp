/*
 * Checks the About box from outside: its geometry at several screen resolutions, its texts, the
 * font chosen for a language, and the ways of closing it. The fixture fakes the displays and sets
 * the application version; each test then builds dialogs on the stack and looks up their child
 * widgets by object name. Display settings have to be in place before the dialog is constructed.
 */
#include "app/AboutDlg.h"
#include "FakeDisplaySource.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class AboutDlgTest : public ::testing::Test
{
protected:
    // The version is global to the process. It is set before a test builds a dialog, because the
    // version label shows it, and cleared afterwards so that later tests do not inherit it.
    AboutDlgTest() { QCoreApplication::setApplicationVersion(QStringLiteral("2.0.0.7")); }
    ~AboutDlgTest() override { QCoreApplication::setApplicationVersion(QString()); }

    // Searches direct children only, so a widget nested deeper counts as missing and is reported
    // by name.
    template <typename T> static T *child(const AboutDlg &sDlg, const char *pName)
    {
        T *pChild = sDlg.findChild<T *>(QLatin1String(pName), Qt::FindDirectChildrenOnly);
        EXPECT_NE(pChild, nullptr) << pName;
        return pChild;
    }

    testsupport::FakeDisplaySource displays;
};

// One screen resolution and the pixel geometry expected from it; rectangles are relative to the
// dialog.
struct DpiCase
{
    double dDpi;
    QSize sDialog;
    QRect sOk;
    QRect sIcon;
    QRect sHardVer;
};

TEST_F(AboutDlgTest, GeometryScalesByThePrimaryScreensDpiTruncated)
{
    // Sizes are the 96 DPI values times dpi / 96, cut to whole pixels. At 120 DPI the factor is
    // 1.25: the height 210 gives 262.5 and becomes 262, and the button's height 30 gives 37.5 and
    // becomes 37.
    const DpiCase sCases[] = {
        {96, {400, 210}, {160, 170, 80, 30}, {30, 20, 64, 64}, {140, 75, 230, 16}},
        {120, {500, 262}, {200, 212, 100, 37}, {37, 25, 80, 80}, {175, 93, 287, 20}},
        {144, {600, 315}, {240, 255, 120, 45}, {45, 30, 96, 96}, {210, 112, 345, 24}},
    };
    for (const DpiCase &c : sCases) {
        SCOPED_TRACE(c.dDpi);
        // The primary screen decides; a second screen's DPI does not count.
        displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)}, {c.dDpi, 192});
        AboutDlg sDlg;
        EXPECT_DOUBLE_EQ(sDlg.dpiRatio(), c.dDpi / 96.0);
        EXPECT_EQ(sDlg.size(), c.sDialog);
        // Minimum and maximum equal to the size mean that the user cannot resize the box.
        EXPECT_EQ(sDlg.minimumSize(), c.sDialog);
        EXPECT_EQ(sDlg.maximumSize(), c.sDialog);
        EXPECT_EQ(child<QPushButton>(sDlg, "pushOk")->geometry(), c.sOk);
        EXPECT_EQ(child<QLabel>(sDlg, "IconLabel")->geometry(), c.sIcon);
        EXPECT_EQ(child<QLabel>(sDlg, "labelHardVer")->geometry(), c.sHardVer);
    }
}

TEST_F(AboutDlgTest, ShowsTheEditionsTextsAndVersions)
{
    AboutDlg sDlg;
    EXPECT_EQ(sDlg.objectName(), "AboutDlg");
    EXPECT_EQ(int(sDlg.windowFlags()), 0x3103);
    EXPECT_EQ(child<QLabel>(sDlg, "labelAppName")->text(), "Plenvar Driver");
    EXPECT_EQ(child<QLabel>(sDlg, "labelAppName")->styleSheet(), "font: 87 16pt \"Arial Black\";");
    QLabel *pSoft = child<QLabel>(sDlg, "labelSoftVer");
    EXPECT_EQ(pSoft->text(), "Driver Version : 2.0.0.7");
    EXPECT_FALSE(pSoft->isEnabled());
    EXPECT_FALSE(child<QLabel>(sDlg, "labelHardVer")->isEnabled());
    QLabel *pIcon = child<QLabel>(sDlg, "IconLabel");
    EXPECT_FALSE(pIcon->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_TRUE(pIcon->hasScaledContents());
    QLabel *pWeb = child<QLabel>(sDlg, "labelWeb");
    EXPECT_TRUE(pWeb->openExternalLinks());
    EXPECT_TRUE(pWeb->text().startsWith("<a href=\"https://"));
    EXPECT_TRUE(child<QLabel>(sDlg, "labelLegal")->text().contains("Velmora"));
    EXPECT_EQ(child<QPushButton>(sDlg, "pushOk")->text(), "OK");

    const struct
    {
        QString sFirmware;
        const char *pLine;
    } sLines[] = {{"", "Firmware Version : "},
                  {"51.10", "Firmware Version : 51.10"},
                  {"51.10   51.12", "Firmware Version : 51.10   51.12"}};
    // One dialog takes the three strings in turn, so each setInfo must replace the line rather
    // than append to it. An empty version leaves the bare caption, and the run of spaces between
    // two versions is kept.
    for (const auto &c : sLines) {
        sDlg.setInfo("About Plenvar", c.sFirmware, 6);
        EXPECT_EQ(child<QLabel>(sDlg, "labelHardVer")->text(), c.pLine);
    }
    EXPECT_EQ(sDlg.windowTitle(), "About Plenvar");
}

TEST_F(AboutDlgTest, FontFollowsTheLanguage)
{
    const struct
    {
        int nLanguage;
        const char *pFamily;
    } sCases[] = {{14, "Malgun Gothic"}, {6, "Tahoma"}, {0, "Tahoma"}, {-1, "Tahoma"}};
    // Language 14 alone gets the Korean font; the other values tried, including the invalid -1,
    // fall back to Tahoma. A label is checked as well, because a font of its own would hide the
    // dialog's.
    for (const auto &c : sCases) {
        SCOPED_TRACE(c.nLanguage);
        AboutDlg sDlg;
        sDlg.setInfo("t", "", c.nLanguage);
        EXPECT_EQ(sDlg.font().family(), c.pFamily);
        EXPECT_EQ(child<QLabel>(sDlg, "labelSoftVer")->font().family(), c.pFamily);
    }
}

TEST_F(AboutDlgTest, OkEscapeAndCloseEndTheModalRunOtherKeysDoNothing)
{
    enum Way
    {
        eOk,
        eEscape,
        eClose
    };
    for (Way eWay : {eOk, eEscape, eClose}) {
        SCOPED_TRACE(eWay);
        AboutDlg sDlg;
        bool bOtherKeyKeptItOpen = false;
        // exec() blocks, so the input has to come from inside its event loop. The timer fires once
        // that loop runs, when the box is already visible.
        QTimer::singleShot(0, &sDlg, [&] {
            for (int nKey : {Qt::Key_Return, Qt::Key_Space, Qt::Key_A}) {
                QKeyEvent sPress(QEvent::KeyPress, nKey, Qt::NoModifier);
                // Sent straight to the dialog and not to the focused button, so this tests the
                // dialog's own key handling.
                QCoreApplication::sendEvent(&sDlg, &sPress);
            }
            bOtherKeyKeptItOpen = sDlg.isVisible();
            if (eWay == eOk) {
                child<QPushButton>(sDlg, "pushOk")->click();
            } else if (eWay == eEscape) {
                QKeyEvent sEscape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(&sDlg, &sEscape);
            } else {
                sDlg.close();
            }
        });
        sDlg.exec(); // returns only when the box hides
        EXPECT_TRUE(bOtherKeyKeptItOpen);
        EXPECT_FALSE(sDlg.isVisible());
        // Lets work that was queued while closing run before the native window is checked.
        QCoreApplication::processEvents();
        EXPECT_FALSE(sDlg.testAttribute(Qt::WA_WState_Created)); // the native window is gone
    }
}

} // namespace
