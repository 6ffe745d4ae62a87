// The user is told once per run, by a tray balloon, that settings could not be saved.
#include "SkyloFixture.h"
#include "foundation/ConfigFileRW.h"

#include <QDir>
#include <QFile>

namespace {

using SettingsNoticeTest = SkyloFixture;

QVector<platform::RecordingTrayBalloons::Balloon> notices(const platform::RecordingTrayBalloons &balloons)
{
    QVector<platform::RecordingTrayBalloons::Balloon> found;
    for (const auto &b : balloons.m_sBalloons)
        if (b.sText.contains("could not be saved"))
            found << b;
    return found;
}

TEST_F(SettingsNoticeTest, FailedSavesAreToldOncePerRun)
{
    addModule("SER-A", true);
    // A folder where config.ini should be: no one, root included, can write the file.
    QDir().mkpath(folder.settingsFolder() + "/config.ini/inside");
    Skylo &sWindow = start(); // saves the module count
    ConfigFileRW *pStore = sWindow.getConfigData();
    EXPECT_TRUE(pStore->hasSaveFailed());
    auto sNotices = notices(balloons);
    ASSERT_EQ(sNotices.size(), 1);
    EXPECT_EQ(sNotices[0].sTitle, "Plenvar Driver");
    EXPECT_EQ(sNotices[0].sText, "The settings could not be saved in " + folder.settingsFolder() +
                                     ". Changes made now last only until the program ends.");
    EXPECT_EQ(sNotices[0].eIcon, QSystemTrayIcon::Warning);
    // More failed saves, of the other file too, tell no more.
    EXPECT_FALSE(pStore->saveConfig());
    QFile::remove(folder.settingsFolder() + "/param.ini");
    QDir().mkpath(folder.settingsFolder() + "/param.ini/inside");
    EXPECT_FALSE(pStore->saveParamAll(1));
    EXPECT_EQ(notices(balloons).size(), 1);
    window.reset();
}

TEST_F(SettingsNoticeTest, SavesThatLandTellNothing)
{
    addModule("SER-A", true);
    Skylo &sWindow = start();
    EXPECT_TRUE(sWindow.getConfigData()->saveConfig());
    EXPECT_FALSE(sWindow.getConfigData()->hasSaveFailed());
    EXPECT_TRUE(notices(balloons).isEmpty());
    window.reset();
}

} // namespace
