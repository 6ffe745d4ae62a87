// Bad settings folders and files: the store never hangs, never loses what is stored, and
// reports every save that did not land. Tests run as root, so every "cannot write" case is one
// that root cannot write either: a folder, a pipe or a device where a file should be, a file
// where the folder should be, a lock held by a running program or that is no file.
#include "ConfigFileRWSampleFiles.h"
#include "FakeDisplaySource.h"
#include "TempDataFolder.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/ConfigFileRWIni.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>

using configsamples::kConfig;
using configsamples::kParam;
using testsupport::FakeDisplaySource;
using testsupport::TempDataFolder;

namespace {

class ConfigFileRWBadFilesTest : public ::testing::Test
{
protected:
    // The display at (0,0) sorts second: index 1 is the monitor's start value.
    ConfigFileRWBadFilesTest()
    {
        m_displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(-1280, 0, 1280, 1024)});
    }

    QString file(const char *name) const { return m_folder.settingsFolder() + "/" + name; }

    // A file's bytes; what is no regular file (a pipe, a device) is not opened.
    QByteArray bytesOf(const char *name) const
    {
        if (!QFileInfo(file(name)).isFile())
            return "(no regular file)";
        return m_folder.readFile(name);
    }

    void makeFolder(const QString &path) const
    {
        QDir().mkpath(path);
        QFile f(path + "/inside"); // a folder that is not empty cannot be removed
        f.open(QIODevice::WriteOnly);
    }

    void makePipe(const QString &path) const
    {
        ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0666), 0);
    }

    void writeAt(const QString &path, const QByteArray &bytes, int ageSeconds = 0) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.flush(); // a write at close would set the time again
        if (ageSeconds > 0)
            f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                          QFileDevice::FileModificationTime);
    }

    // A lock file as a program that has ended left it behind.
    QByteArray lockOfEndedProcess() const
    {
        QProcess p;
        p.start("true", QStringList());
        p.waitForStarted();
        const qint64 pid = p.processId();
        p.waitForFinished();
        return QByteArray::number(pid) + "\nplenvar\n" + QSysInfo::machineHostName().toUtf8() + "\n";
    }

    TempDataFolder m_folder;
    FakeDisplaySource m_displays;
    std::unique_ptr<QLockFile> m_heldLock;
};

} // namespace

TEST_F(ConfigFileRWBadFilesTest, BadFoldersAndFilesNeitherHangNorLoseSettings)
{
    struct Case
    {
        const char *name;
        std::function<void()> setup; // after both good files are written
        bool configReadable;         // loading gives the stored values
        bool paramReadable;
        bool configSaves; // the saves land
        bool paramSaves;
    };
    const QByteArray longLine(1 << 20, 'a');
    const Case cases[] = {
        {"no folder yet", [&] { QDir(m_folder.path()).removeRecursively(); }, false, false, true, true},
        {"lock is a folder", [&] { makeFolder(file("config.ini.lock")); }, true, true, false, true},
        {"lock is a pipe", [&] { makePipe(file("param.ini.lock")); }, true, true, true, false},
        {"lock held by a running program",
         [&] {
             m_heldLock = std::make_unique<QLockFile>(file("config.ini.lock"));
             ASSERT_TRUE(m_heldLock->tryLock(0));
         },
         true, true, false, true},
        {"junk lock just written", [&] { writeAt(file("config.ini.lock"), "\x01junk\xff"); }, true, true,
         false, true},
        {"junk lock left long ago", [&] { writeAt(file("config.ini.lock"), "\x01junk\xff", 3600); }, true,
         true, true, true},
        {"lock of a program that ended", [&] { writeAt(file("param.ini.lock"), lockOfEndedProcess()); }, true,
         true, true, true},
        {"config.ini is a folder",
         [&] {
             QFile::remove(file("config.ini"));
             makeFolder(file("config.ini"));
         },
         false, true, false, true},
        {"param.ini is a pipe",
         [&] {
             QFile::remove(file("param.ini"));
             makePipe(file("param.ini"));
         },
         true, false, true, false},
        {"config.ini links to a full device",
         [&] {
             QFile::remove(file("config.ini"));
             QFile::link("/dev/full", file("config.ini"));
         },
         false, true, false, true},
        {"settings folder is a file",
         [&] {
             QDir(m_folder.settingsFolder()).removeRecursively();
             writeAt(m_folder.settingsFolder(), "not a folder");
         },
         false, false, false, false},
        {"junk bytes and NULs between the keys",
         [&] {
             m_folder.writeFile("config.ini", "\x01\x02\xff\n" + kConfig.left(17) +
                                                  QByteArray("\0\0junk\0\n", 8) + kConfig.mid(17));
             m_folder.writeFile("param.ini", QByteArray("\0", 1) + kParam);
         },
         true, true, true, true},
        {"NULs in place of line breaks",
         [&] {
             QByteArray c = kConfig;
             c.replace('\n', QByteArray("\0\0\0", 3));
             m_folder.writeFile("config.ini", c);
         },
         true, true, true, true},
        {"very long lines",
         [&] {
             m_folder.writeFile("config.ini",
                                longLine + "\nX=" + longLine + "\n" + kConfig + "Y=\"" + longLine);
             m_folder.writeFile("param.ini", "[Configuration]\nZ=\"" + longLine + "\n" + kParam);
         },
         true, true, true, true},
        {"open quote, trailing escape and open group",
         [&] {
             m_folder.writeFile("config.ini", "[Device]\nA=\"x\nCount=2\nB=y\\\n[Configuration]\n[Broken\n" +
                                                  kConfig.mid(17));
         },
         true, true, true, true},
        {"group names that hide other groups",
         [&] { m_folder.writeFile("param.ini", "[Configuration/]\nX=1\n[A//B]\nY=2\n" + kParam); }, true,
         true, true, true},
        {"file larger than any settings file",
         [&] {
             QByteArray junk;
             while (junk.size() < configini::kMaxFileBytes + 1000)
                 junk += "no setting on this line at all\n";
             m_folder.writeFile("param.ini", kParam + junk);
         },
         true, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_folder.path()).removeRecursively();
        m_folder.writeFile("config.ini", kConfig);
        m_folder.writeFile("param.ini", kParam);
        c.setup();
        const QByteArray configBefore = bytesOf("config.ini");
        const QByteArray paramBefore = bytesOf("param.ini");
        QElapsedTimer elapsed;
        elapsed.start();
        {
            ConfigFileRW store;
            store.setLockWaitMs(20);
            QStringList failures;
            store.setSaveFailureHandler(
                [&](const QString &path, const QString &error) { failures << path + ": " + error; });
            store.loadParam();
            EXPECT_EQ(store.getNumOfCamDevice(), c.configReadable ? 2 : 0);
            EXPECT_EQ(store.getLanguageID(), c.configReadable ? 5 : 0);
            EXPECT_EQ(store.getPenSelect(), c.configReadable ? 1 : 0);
            EXPECT_EQ(store.getStartProgram(), c.configReadable);
            EXPECT_EQ(store.getLensSelect(), c.paramReadable ? 1 : 2);
            EXPECT_EQ(store.getCheckCeiling(), !c.paramReadable);
            EXPECT_EQ(store.getCheckRear(), c.paramReadable);
            EXPECT_EQ(store.getMonitor(), c.paramReadable ? 0 : 1);
            EXPECT_EQ(store.getSavedSerial(0), c.paramReadable ? QByteArray("SER-A") : QByteArray());

            store.setNumOfCamDevice(1);
            store.setLanguageID(7);
            store.setPenTouchMode(0);
            store.setLensSelect(3);
            EXPECT_EQ(store.saveNumOfCamDevice(), c.configSaves);
            EXPECT_EQ(store.saveConfig(), c.configSaves);
            EXPECT_EQ(store.savePenTouchMode(), c.configSaves);
            EXPECT_EQ(store.saveParamAll(1), c.paramSaves);
            // Every save that did not land is reported with its path.
            EXPECT_EQ(failures.size(), (c.configSaves ? 0 : 3) + (c.paramSaves ? 0 : 1))
                << failures.join("\n").toStdString();
            EXPECT_EQ(store.hasSaveFailed(), !failures.isEmpty());
            for (const QString &f : failures)
                EXPECT_TRUE(f.startsWith(m_folder.path())) << f.toStdString();
        }
        EXPECT_LT(elapsed.elapsed(), 5000);
        m_heldLock.reset();

        // What a save did not land leaves the file as it was; what it did is read back, and the
        // keys it did not write are still there.
        if (!c.configSaves) {
            EXPECT_EQ(bytesOf("config.ini"), configBefore);
        }
        if (!c.paramSaves) {
            EXPECT_EQ(bytesOf("param.ini"), paramBefore);
        }
        QFile::remove(file("config.ini.lock")); // so the read back below is not skipped
        ConfigFileRW reread;
        reread.loadParam();
        if (c.configSaves) {
            EXPECT_EQ(reread.getLanguageID(), 7);
            EXPECT_EQ(reread.getNumOfCamDevice(), 1);
            EXPECT_EQ(reread.getPenSelect(), c.configReadable ? 1 : 0);
            EXPECT_LT(bytesOf("config.ini").size(), 1000);
        }
        if (c.paramSaves) {
            EXPECT_EQ(reread.getLensSelect(), 3);
            EXPECT_EQ(reread.getSavedSerial(0), c.paramReadable ? QByteArray("SER-A") : QByteArray());
            EXPECT_LT(bytesOf("param.ini").size(), 1000);
        }
        QDir(m_folder.path()).removeRecursively(); // pipes and links go too
        QFile::remove(m_folder.path());
    }
}

// The real wait: a save facing a lock that a running program holds gives up well under a
// second, and the save after the lock is gone lands.
TEST_F(ConfigFileRWBadFilesTest, HeldLockIsWaitedForBoundedly)
{
    m_folder.writeFile("config.ini", kConfig);
    QLockFile held(file("config.ini.lock"));
    ASSERT_TRUE(held.tryLock(0));
    ConfigFileRW store;
    store.setLanguageID(9);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(store.saveConfig());
    EXPECT_LT(elapsed.elapsed(), 1000);
    EXPECT_TRUE(store.lastSaveFailure().contains("config.ini")) << store.lastSaveFailure().toStdString();
    held.unlock();
    EXPECT_TRUE(store.saveConfig());
    ConfigFileRW reread;
    EXPECT_EQ(reread.getLanguageID(), 9);
    EXPECT_EQ(reread.getPenSelect(), 1);
}

TEST_F(ConfigFileRWBadFilesTest, ValuesOutOfRangeReadAsTheirStartValues)
{
    struct Case
    {
        const char *file;
        const char *key;
        const char *value;
        std::function<int(const ConfigFileRW &)> get;
        int expected;
    };
    const auto language = [](const ConfigFileRW &s) { return s.getLanguageID(); };
    const auto pen = [](const ConfigFileRW &s) { return s.getPenSelect(); };
    const auto lens = [](const ConfigFileRW &s) { return s.getLensSelect(); };
    const auto monitor = [](const ConfigFileRW &s) { return s.getMonitor(); };
    const auto ceiling = [](const ConfigFileRW &s) { return s.getCheckCeiling() ? 1 : 0; };
    const auto rear = [](const ConfigFileRW &s) { return s.getCheckRear() ? 1 : 0; };
    const Case cases[] = {
        {"config.ini", "LanguageID", "23", language, 23},
        {"config.ini", "LanguageID", "24", language, 0},
        {"config.ini", "LanguageID", "-1", language, 0},
        {"config.ini", "LanguageID", "99999999999999999999999999", language, 0},
        {"config.ini", "PenSelect", "2", pen, 0},
        {"config.ini", "PenSelect", "1", pen, 1},
        {"param.ini", "LensSelect", "3", lens, 3},
        {"param.ini", "LensSelect", "4", lens, 2},
        {"param.ini", "LensSelect", "-2147483649", lens, 2},
        {"param.ini", "LensSelect", "abc", lens, 0}, // no number reads as 0
        {"param.ini", "Monitor", "1", monitor, 1},
        {"param.ini", "Monitor", "2", monitor, 1}, // two displays: the one at (0,0)
        {"param.ini", "Monitor", "-1", monitor, 1},
        {"param.ini", "CheckCeiling", "0", ceiling, 0},
        {"param.ini", "CheckCeiling", "2", ceiling, 1},
        {"param.ini", "CheckCeiling", "-1", ceiling, 1},
        {"param.ini", "CheckRear", "1", rear, 1},
        {"param.ini", "CheckRear", "7", rear, 0},
        {"param.ini", "CheckRear", "99999999999999999999", rear, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        m_folder.writeFile(c.file, QByteArray("[Configuration]\n") + c.key + "=" + c.value + "\n");
        ConfigFileRW store;
        // Values other than the start values first, so a value kept from before shows.
        store.setLensSelect(1);
        store.setMonitor(0);
        store.setCheckCeiling(false);
        store.setCheckRear(true);
        store.loadParam();
        EXPECT_EQ(c.get(store), c.expected);
        QFile::remove(file(c.file));
    }
}

TEST_F(ConfigFileRWBadFilesTest, CleaningKeepsWhatQtReadsAndDropsWhatHidesOtherKeys)
{
    struct Case
    {
        QByteArray line;
        bool kept;
        const char *keyB = "B"; // where Qt finds the key behind the line
    };
    const Case cases[] = {
        {"Key=value", true},
        {"Key=\"quoted; value\"", true},
        {"Key=a;\"comment", true},
        {"; comment \"", true},
        {"  ", true},
        {"[Group]", true, "Group/B"},
        {"Key=a\\\\", true},
        {"Key=a\\\\\r", true},
        {"Key=\"open", false},
        {"Key=a\\", false},
        {"Key=a\\\r", false},
        {"[Group", false},
        {"[Group]\"", false},
        {"[Gro\"up]", false},
        {"[Group];\"", true, "Group/B"},
        {"[Group/Sub]", true, "Group/Sub/B"},
        // Group names with an empty level: Qt reads them, and the keys under them, as they stand.
        {"[Configuration/]", true, "Configuration//B"},
        {"[Configuration/ ]", true, "Configuration//B"},
        {"[A//B]", true, "A//B/B"},
        {"[Configuration%2F]", true, "Configuration//B"},
        {"[Configuration%U002F]", true, "Configuration//B"},
        {"[Configuration\\\\]", true, "Configuration///B"},
        {"no key here", false},
        {QByteArray(configini::kMaxLineBytes + 1, 'a').replace(0, 2, "K="), false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const QByteArray text = "A=1\n" + c.line + "\nB=2\n";
        bool changed = true;
        const QByteArray cleaned = configini::cleanText(text, &changed);
        EXPECT_EQ(changed, !c.kept);
        // A dropped line may leave the empty line behind its carriage return.
        EXPECT_EQ(c.kept ? cleaned : QByteArray(cleaned).replace("\n\n", "\n"),
                  c.kept ? text : QByteArray("A=1\nB=2\n"));
        // What is kept, Qt reads with the keys around it.
        // A file of its own each time: Qt keeps what it read of a path.
        const QString name = QString("probe%1.ini").arg(++n);
        m_folder.writeFile(name, cleaned);
        QSettings s(m_folder.settingsFolder() + "/" + name, QSettings::IniFormat);
        EXPECT_EQ(s.value("A").toString(), "1");
        EXPECT_TRUE(s.allKeys().contains(c.keyB)) << s.allKeys().join(" ").toStdString();
        // A lookup joins empty levels, so it finds no key that has them.
        if (!QString(c.keyB).contains("//")) {
            EXPECT_EQ(s.value(c.keyB).toString(), "2");
        }
    }
    bool changed = false;
    EXPECT_EQ(configini::cleanText(QByteArray("A=1\0B=2", 7), &changed), QByteArray("A=1\nB=2"));
    EXPECT_TRUE(changed);
    // A carriage return ends a line for Qt: what stands behind it is judged on its own, and
    // CRLF files come back unchanged.
    EXPECT_EQ(configini::cleanText("A=1\r\n; note\rJ=\"open\r\nB=2\r\n", &changed),
              QByteArray("A=1\r\n; note\r\nB=2\r\n"));
    EXPECT_TRUE(changed);
    EXPECT_EQ(configini::cleanText("A=1\r\nB=2\r\n", &changed), QByteArray("A=1\r\nB=2\r\n"));
    EXPECT_FALSE(changed);
    EXPECT_EQ(configini::cleanText("\xEF\xBB\xBF[Configuration]\nA=1", &changed),
              QByteArray("\xEF\xBB\xBF[Configuration]\nA=1"));
    EXPECT_FALSE(changed);
}

// A group line of any spelling, empty or with keys, before, between or after the real keys of
// either file: every real key is read with its value, and a save after such a load keeps the
// user's values and the other group.
TEST_F(ConfigFileRWBadFilesTest, GroupLinesHideNoKey)
{
    struct File
    {
        const char *name;
        QStringList blocks; // the real keys, in the order they stand
    };
    const File files[] = {
        {"config.ini",
         {"[Device]\nCount=2\n", "[Configuration]\nStart_Program=1\nLanguageID=5\n",
          "[Configuration]\nPenSelect=1\nPen_Touch_Mode=1\n"}},
        {"param.ini",
         {"[Configuration]\nLensSelect=1\nCheckCeiling=0\n",
          "[Configuration]\nCheckRear=1\nMonitor=0\nSerialNumber1=SER-A\nSerialNumber2=SER-B\n"}},
    };
    const char *groups[] = {"Configuration/Old", "Configuration/A", "Configuration\\A",
                            "Configuration%2FA", "Configuration/",  "Device/0"};
    const char *bodies[] = {"", "Kept=9\n"};
    const auto expectUserValues = [](const ConfigFileRW &s) {
        EXPECT_EQ(s.getNumOfCamDevice(), 2);
        EXPECT_TRUE(s.getStartProgram());
        EXPECT_EQ(s.getLanguageID(), 5);
        EXPECT_EQ(s.getPenSelect(), 1);
        EXPECT_EQ(s.getPenTouchMode(), 1);
        EXPECT_EQ(s.getLensSelect(), 1);
        EXPECT_FALSE(s.getCheckCeiling());
        EXPECT_TRUE(s.getCheckRear());
        EXPECT_EQ(s.getMonitor(), 0);
        EXPECT_EQ(s.getSavedSerial(0), QByteArray("SER-A"));
        EXPECT_EQ(s.getSavedSerial(1), QByteArray("SER-B"));
    };
    for (const File &f : files) {
        for (const char *group : groups) {
            for (const char *body : bodies) {
                for (int at = 0; at <= f.blocks.size(); ++at) {
                    QStringList blocks = f.blocks;
                    blocks.insert(at, QString("[%1]\n%2").arg(group, body));
                    SCOPED_TRACE(blocks.join("").toStdString());
                    QDir(m_folder.path()).removeRecursively();
                    m_folder.writeFile("config.ini", kConfig);
                    m_folder.writeFile("param.ini", kParam);
                    m_folder.writeFile(f.name, blocks.join("").toUtf8());
                    {
                        ConfigFileRW store;
                        store.loadParam();
                        expectUserValues(store);
                        store.setDeviceSerial(0, "SER-A");
                        store.setDeviceSerial(1, "SER-B");
                        EXPECT_TRUE(store.saveNumOfCamDevice() && store.saveConfig() &&
                                    store.savePenTouchMode() && store.saveParamAll(2));
                    }
                    ConfigFileRW reread;
                    reread.loadParam();
                    expectUserValues(reread);
                    if (*body) {
                        QSettings s(file(f.name), QSettings::IniFormat);
                        EXPECT_EQ(s.allKeys().filter("Kept").size(), 1) << bytesOf(f.name).constData();
                    }
                }
            }
        }
    }
}
