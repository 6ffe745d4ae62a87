/*
 * Checks how an autostart entry is located, written, replaced and removed as a desktop file named
 * after its id. TempAutostartFolder redirects these calls to a temporary place for as long as it
 * lives. The last test does without it and changes the environment instead, to see the folder that
 * is used by default.
 */
#include "platform/AutostartEntry.h"
#include "TempAutostartFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that can't be opened gives an empty text, so a missing entry shows up as a failed
// comparison.
QString readAll(const QString &sPath)
{
    QFile sFile(sPath);
    return sFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(sFile.readAll()) : QString();
}

TEST(AutostartEntryTest, WrittenIntoAFolderItMakesAndRemoved)
{
    testsupport::TempAutostartFolder sFolder;
    const QString sPath = platform::autostartEntryPath("Plenvar_Driver");
    EXPECT_EQ(sPath, sFolder.path() + "/Plenvar_Driver.desktop");
    // The folder must not exist yet, or the write below would not show that it creates one.
    ASSERT_FALSE(QDir(sFolder.path()).exists());

    ASSERT_TRUE(
        platform::writeAutostartEntry("Plenvar_Driver", "Plenvar Driver", "/opt/plenvar/Plenvar_Driver"));
    // The whole text is compared, so the order of the keys and the final line feed are fixed too.
    EXPECT_EQ(readAll(sPath), "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Version=1.0\n"
                              "Name=Plenvar Driver\n"
                              "Exec=/opt/plenvar/Plenvar_Driver\n"
                              "Terminal=false\n");
    // Rewriting replaces the whole entry, and nothing else is left in the folder.
    ASSERT_TRUE(platform::writeAutostartEntry("Plenvar_Driver", "Plenvar Driver", "/usr/bin/Plenvar_Driver"));
    // The line feeds on both sides make sure that this is the complete Exec line.
    EXPECT_TRUE(readAll(sPath).contains("\nExec=/usr/bin/Plenvar_Driver\n"));
    // Hidden files are listed as well, so a leftover temporary file with a leading dot would be
    // found.
    EXPECT_EQ(QDir(sFolder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Plenvar_Driver.desktop"});

    EXPECT_TRUE(platform::removeAutostartEntry("Plenvar_Driver"));
    EXPECT_FALSE(QFile::exists(sPath));
    // The entry is already gone: removing it again counts as success.
    EXPECT_TRUE(platform::removeAutostartEntry("Plenvar_Driver"));
}

TEST(AutostartEntryTest, ExecQuotesWhatTheSessionWouldSplitOrExpand)
{
    // Two layers of escaping are checked apart. The argument is quoted for characters such as a
    // space, a dollar sign or a backquote, and a percent sign is doubled without quotes. The
    // file's own escapes then double each backslash and turn a line feed into a backslash and n.
    // One backslash in the path therefore becomes two in the argument and four in the line.
    const struct
    {
        const char *pPath;
        const char *pArgument; // as the Exec key's argument, before the value's own escapes
        const char *pLine;     // the Exec line in the file
    } sCases[] = {
        {"/opt/plenvar/Plenvar_Driver", "/opt/plenvar/Plenvar_Driver", "Exec=/opt/plenvar/Plenvar_Driver"},
        {"/opt/My Apps/Plenvar", "\"/opt/My Apps/Plenvar\"", "Exec=\"/opt/My Apps/Plenvar\""},
        {"/opt/100%/run", "/opt/100%%/run", "Exec=/opt/100%%/run"},
        {"/opt/$HOME/a\"b", "\"/opt/\\$HOME/a\\\"b\"", "Exec=\"/opt/\\\\$HOME/a\\\\\"b\""},
        {"/opt/back\\slash", "\"/opt/back\\\\slash\"", "Exec=\"/opt/back\\\\\\\\slash\""},
        {"/opt/a`b;c", "\"/opt/a\\`b;c\"", "Exec=\"/opt/a\\\\`b;c\""},
        {"/opt/new\nline", "\"/opt/new\nline\"", "Exec=\"/opt/new\\nline\""},
    };
    testsupport::TempAutostartFolder sFolder;
    for (const auto &c : sCases) {
        // Adds the path to any failure message, since all rows share the same checks.
        SCOPED_TRACE(c.pPath);
        EXPECT_EQ(platform::desktopExecArgument(QString::fromUtf8(c.pPath)), QString::fromUtf8(c.pArgument));
        ASSERT_TRUE(platform::writeAutostartEntry("id", "Plenvar Driver", QString::fromUtf8(c.pPath)));
        const QStringList sLines = readAll(platform::autostartEntryPath("id")).split('\n');
        EXPECT_TRUE(sLines.contains(QString::fromUtf8(c.pLine))) << sLines.join('|').toStdString();
        EXPECT_EQ(sLines.size(), 7); // six lines and the final line feed: nothing broke a line
    }
}

TEST(AutostartEntryTest, WithoutAFolderNothingIsWritten)
{
    testsupport::TempAutostartFolder sFolder;
    // Stands for a session without an autostart folder. The path is then empty and writing fails,
    // but removing succeeds because there is nothing to remove.
    sFolder.m_bNone = true;
    EXPECT_TRUE(platform::autostartEntryPath("id").isEmpty());
    EXPECT_FALSE(platform::writeAutostartEntry("id", "n", "/p"));
    EXPECT_TRUE(platform::removeAutostartEntry("id"));

    // A file where the folder should be: the entry cannot be written, and that is reported.
    sFolder.m_bNone = false;
    // Only the parent is created, so that a plain file can take the folder's own name below.
    QDir().mkpath(QFileInfo(sFolder.path()).absolutePath());
    QFile sBlocker(sFolder.path());
    ASSERT_TRUE(sBlocker.open(QIODevice::WriteOnly));
    sBlocker.close();
    EXPECT_FALSE(platform::writeAutostartEntry("id", "n", "/p"));
}

TEST(AutostartEntryTest, TheSessionsFolderFollowsXdgConfigHome)
{
    QTemporaryDir sHome;
    const QByteArray sPrevious = qgetenv("XDG_CONFIG_HOME");
    // qgetenv gives an empty value both for an unset variable and for one set to nothing, so
    // whether it was set is remembered separately.
    const bool bHad = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", sHome.path().toLocal8Bit());
    EXPECT_EQ(platform::XdgAutostartFolder().path(), sHome.path() + "/autostart");
    // No TempAutostartFolder is alive here, so the entry path comes from the XDG folder.
    EXPECT_EQ(platform::autostartEntryPath("x"), sHome.path() + "/autostart/x.desktop");
    // The environment belongs to the whole process, so later tests must find the variable as it
    // was, including not set at all.
    if (bHad)
        qputenv("XDG_CONFIG_HOME", sPrevious);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
