/*
 * Checks the tray icon's menu, enabled entries, tooltip, balloons and input mode marks, and apart
 * from that the placeholder replacement of formatArg1. The fixture loads the English texts and
 * holds the store, the language data and the main window that a tray is built on. A test calls
 * make() first, since there is no tray before that, then drives it through updateConnect or
 * updatePenTouchMode. Results are read from the tray's own actions and from the list of recorded
 * balloons.
 */
#include "RecordingTrayBalloons.h"
#include "TempDataFolder.h"
#include "app/FormatArg.h"
#include "app/SkyloTray.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/LanguageData.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kEnglish = 7; // language id: index 6 + 1

class TrayTest : public ::testing::Test
{
protected:
    TrayTest() { lang.loadLanguageData(kEnglish); }

    SkyloTray &make()
    {
        // A second call would destroy the earlier tray, and with it the reference handed out
        // before.
        tray = std::make_unique<SkyloTray>(&mainWindow, config.get(), &lang);
        return *tray;
    }
    // The states come in the order of the action indexes, not of the menu, and need a tray made
    // before.
    QVector<bool> enabledStates() const
    {
        QVector<bool> sStates;
        for (int i = 0; i < SkyloTray::kActionCount; ++i)
            sStates << tray->getAction(i)->isEnabled();
        return sStates;
    }

    testsupport::TempDataFolder folder;
    platform::RecordingTrayBalloons balloons;
    std::unique_ptr<ConfigFileRW> config = std::make_unique<ConfigFileRW>();
    LanguageData lang;
    QWidget mainWindow;
    // Declared last so that it is destroyed first, while the window, the store and the language
    // data it was given pointers to still exist.
    std::unique_ptr<SkyloTray> tray;
};

TEST_F(TrayTest, MenuHoldsThisEditionsEntriesInOrder)
{
    SkyloTray &sTray = make();
    QStringList sEntries;
    for (QAction *pAction : sTray.menu()->actions())
        sEntries << (pAction->isSeparator() ? QStringLiteral("-") : pAction->text());
    EXPECT_EQ(sEntries,
              QStringList({"Configuration", "Alignment View", "Auto Calibration", "Manual Calibration", "-",
                           "Pen Mode", "Finger Touch Mode", "-", "About Plenvar", "Exit"}));
    EXPECT_EQ(sTray.menu()->defaultAction(), sTray.getAction(SkyloTray::eConfiguration));
    EXPECT_EQ(sTray.contextMenu(), sTray.menu());
    // The main window owns the menu; the tray owns the actions, the two unused ones too.
    EXPECT_EQ(sTray.menu()->parent(), &mainWindow);
    EXPECT_EQ(sTray.getAction(SkyloTray::eRunPartner)->text(), "Run Velmora-Pen");
    EXPECT_EQ(sTray.getAction(SkyloTray::eVirtualKeyboard)->parent(), &sTray);
    // One past the last index gives a null pointer instead of reading beyond the actions.
    EXPECT_EQ(sTray.getAction(SkyloTray::kActionCount), nullptr);
    for (int i = 0; i < SkyloTray::kActionCount; ++i)
        EXPECT_EQ(sTray.getAction(i)->isCheckable(),
                  i == SkyloTray::ePenMode || i == SkyloTray::eFingerTouchMode);
    EXPECT_FALSE(sTray.icon().isNull());
    EXPECT_TRUE(sTray.isVisible());
}

TEST_F(TrayTest, StartsDisconnectedWithoutBalloon)
{
    SkyloTray &sTray = make();
    // The first six actions need a connected module. Those from index 6 on, which begin with
    // eRunPartner, work without one.
    const QVector<bool> sExpected = {false, false, false, false, false, false, true, true, true, true};
    EXPECT_EQ(enabledStates(), sExpected);
    EXPECT_EQ(sTray.toolTip(), "Disconnection");
    EXPECT_TRUE(balloons.m_sBalloons.isEmpty());
}

TEST_F(TrayTest, UpdateConnectShowsTheState)
{
    struct Case
    {
        bool bConnect;
        bool bMessage;
        const char *pToolTip;
        const char *pBalloonText; // nullptr: no balloon
        QSystemTrayIcon::MessageIcon eIcon;
    };
    const Case sCases[] = {
        {true, true, "Connection", "\r\nPlenvar is connected to PC.", QSystemTrayIcon::Information},
        {false, true, "Disconnection", "\r\nPlenvar is disconnected to PC.", QSystemTrayIcon::Critical},
        {true, false, "Connection", nullptr, QSystemTrayIcon::NoIcon},
        {false, false, "Disconnection", nullptr, QSystemTrayIcon::NoIcon},
    };
    SkyloTray &sTray = make();
    for (const Case &c : sCases) {
        SCOPED_TRACE(testing::Message() << c.bConnect << " " << c.bMessage);
        // Emptied for each row, so that the size of 1 below counts this row's balloon alone.
        balloons.m_sBalloons.clear();
        // Hidden first, so that the visible icon further down is the work of updateConnect.
        sTray.hide();
        sTray.updateConnect(c.bConnect, c.bMessage, "Device");
        EXPECT_EQ(sTray.toolTip(), c.pToolTip);
        EXPECT_TRUE(sTray.isVisible());
        // With no connection, index 5 is expected disabled and index 6 enabled; with one, every
        // action is enabled.
        for (int i = 0; i < SkyloTray::kActionCount; ++i)
            EXPECT_EQ(sTray.getAction(i)->isEnabled(), c.bConnect || i >= SkyloTray::eRunPartner) << i;
        if (c.pBalloonText == nullptr) {
            EXPECT_TRUE(balloons.m_sBalloons.isEmpty());
            // The rows without a balloon stop here, as there is no entry 0 to look at.
            continue;
        }
        ASSERT_EQ(balloons.m_sBalloons.size(), 1);
        EXPECT_EQ(balloons.m_sBalloons[0].sTitle, "Plenvar Status");
        EXPECT_EQ(balloons.m_sBalloons[0].sText, c.pBalloonText);
        EXPECT_EQ(balloons.m_sBalloons[0].eIcon, c.eIcon);
        EXPECT_EQ(balloons.m_sBalloons[0].nMsecs, 10000);
    }
}

TEST_F(TrayTest, InputModeMarksFollowTheSetting)
{
    // Each step starts from the marks the step before left.
    struct Case
    {
        int nMode;
        bool bPenChecked;
        bool bFingerChecked;
    };
    // Mode 1 marks the finger entry and 0 the pen entry. The values 2 and -1 expect the marks of
    // the row before, so the order of the rows matters.
    const Case sCases[] = {
        {1, false, true}, {2, false, true}, {0, true, false}, {-1, true, false}, {1, false, true}};
    SkyloTray &sTray = make();
    QAction *pPen = sTray.getAction(SkyloTray::ePenMode);
    QAction *pFinger = sTray.getAction(SkyloTray::eFingerTouchMode);
    EXPECT_TRUE(pPen->isChecked());
    // On the QFont scale used here 75 is bold and 50 is normal, so the marked entry is also the
    // bold one.
    EXPECT_EQ(pPen->font().weight(), 75);
    for (const Case &c : sCases) {
        SCOPED_TRACE(c.nMode);
        // The tray takes the mode from the store, so the value has to be there before the update
        // is called.
        config->setPenTouchMode(c.nMode);
        sTray.updatePenTouchMode();
        EXPECT_EQ(pPen->isChecked(), c.bPenChecked);
        EXPECT_EQ(pFinger->isChecked(), c.bFingerChecked);
        EXPECT_EQ(pPen->font().weight(), c.bPenChecked ? 75 : 50);
        EXPECT_EQ(pFinger->font().weight(), c.bFingerChecked ? 75 : 50);
    }
}

TEST(FormatArg1Test, ReplacesOnlyThePlaceholder)
{
    struct Case
    {
        const char *pText;
        const char *pValue;
        const char *pExpected;
    };
    // An empty value just removes the placeholder, a lone percent sign stays, and so does %2, as
    // the one value belongs to %1.
    const Case sCases[] = {
        {"Plenvar is connected to PC.", "Cam", "Plenvar is connected to PC."},
        {"%1 is connected.", "Cam", "Cam is connected."},
        {"Status of %1", "", "Status of "},
        {"100% done", "Cam", "100% done"},
        {"%2 and %1", "Cam", "%2 and Cam"},
        {"", "Cam", ""},
    };
    for (const Case &c : sCases)
        EXPECT_EQ(formatArg1(c.pText, c.pValue), c.pExpected) << c.pText;
}

} // namespace
