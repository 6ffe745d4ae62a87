// Reads and saves that the machine stops part way: a load that cannot read a file says why and
// never lets a save put values it did not read in the file's place; a lock that is junk or
// cannot be written gives up at once and says why.
#include "ConfigFileRWSampleFiles.h"
#include "FakeDisplaySource.h"
#include "LogCapture.h"
#include "TempDataFolder.h"
#include "foundation/ConfigFileRW.h"
#include "platform/MemoryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <memory>
#include <utility>

using configsamples::kConfig;
using configsamples::kParam;
using testsupport::FakeDisplaySource;
using testsupport::LogCapture;
using testsupport::TempDataFolder;

namespace {

// A file-size limit on this process while it lives: a write past it fails ("File too large")
// instead of ending the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes) : m_previousHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int);
};

// Memory that runs out, which the machine does not do on demand.
class NoMemoryFiles : public platform::MemoryFiles
{
public:
    int create(const QByteArray &, QString *error) override
    {
        if (error)
            *error = QStringLiteral("Cannot allocate memory");
        return -1;
    }
    QString name(int) const override { return QString(); }
    void close(int) override {}
};

// An environment variable set while it lives.
class EnvironmentValue
{
public:
    EnvironmentValue(const char *name, const QByteArray &value)
        : m_name(name), m_previous(qgetenv(name)), m_bHad(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentValue()
    {
        if (m_bHad)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_previous;
    bool m_bHad;
};

class ConfigFileRWFailedReadTest : public ::testing::Test
{
protected:
    ConfigFileRWFailedReadTest()
    {
        m_displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(-1280, 0, 1280, 1024)});
    }

    QString file(const char *name) const { return m_folder.settingsFolder() + "/" + name; }

    // Every save, each with its own changed value; the failures reported, one line each.
    QStringList saveAll(ConfigFileRW &store) const
    {
        QStringList failures;
        store.setSaveFailureHandler(
            [&](const QString &path, const QString &error) { failures << path + ": " + error; });
        store.setNumOfCamDevice(1);
        store.setLanguageID(7);
        store.setPenTouchMode(0);
        store.setLensSelect(3);
        store.setDeviceSerial(0, "NEW-A");
        store.setDeviceSerial(1, "NEW-B");
        store.saveNumOfCamDevice();
        store.saveConfig();
        store.savePenTouchMode();
        store.saveParamAll(2);
        store.setSaveFailureHandler(nullptr);
        return failures;
    }

    TempDataFolder m_folder;
    FakeDisplaySource m_displays;
    NoMemoryFiles m_noMemory;
};

} // namespace

TEST_F(ConfigFileRWFailedReadTest, ReadThatFailsIsLoggedAndNeverSavedOver)
{
    struct Case
    {
        const char *name;
        std::function<std::shared_ptr<void>()> fault; // in force while both files are loaded
        const char *reason;                           // what the log says; none: the files are read
    };
    const Case cases[] = {
        {"no memory for the copy",
         [&] {
             return std::make_shared<platform::ServiceInstall<platform::MemoryFiles>>(
                 platform::memoryFiles.install(&m_noMemory));
         },
         "Cannot allocate memory"},
        {"a file-size limit stops the copy part way", [] { return std::make_shared<FileSizeLimit>(32); },
         "File too large"},
        // Loading needs no temporary folder; saving does, and says so.
        {"temporary folder in which no file can be made",
         [] { return std::make_shared<EnvironmentValue>("TMPDIR", "/proc"); }, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_folder.writeFile("config.ini", kConfig);
        m_folder.writeFile("param.ini", kParam);
        std::unique_ptr<ConfigFileRW> store;
        QStringList failures;
        LogCapture log;
        {
            const auto fault = c.fault();
            store = std::make_unique<ConfigFileRW>();
            store->loadParam();
            if (!c.reason) {
                EXPECT_EQ(store->getLanguageID(), 5);
                EXPECT_EQ(store->getLensSelect(), 1);
                EXPECT_EQ(store->getSavedSerial(1), QByteArray("SER-B"));
                failures = saveAll(*store); // the temporary folder is still unusable
            }
        }
        if (c.reason) {
            const std::pair<const char *, const char *> loads[] = {{"loadConfig()", "config.ini"},
                                                                   {"loadParam()", "param.ini"}};
            for (const auto &load : loads) {
                const QString line = log.lineStartingWith(
                    QStringLiteral("ConfigFileRW::%1: cannot read %2:").arg(load.first, file(load.second)));
                EXPECT_TRUE(line.contains(c.reason)) << load.first << ": " << line.toStdString();
            }
            // Nothing read: the start values.
            EXPECT_EQ(store->getNumOfCamDevice(), 0);
            EXPECT_EQ(store->getLanguageID(), 0);
            EXPECT_EQ(store->getLensSelect(), 2);
            EXPECT_TRUE(store->getCheckCeiling());
            EXPECT_EQ(store->getSavedSerial(0), QByteArray());
            failures = saveAll(*store);
        }
        // No save lands, each says why, and both files stay byte for byte as they were.
        EXPECT_EQ(failures.size(), 4) << failures.join("\n").toStdString();
        for (const QString &f : failures)
            EXPECT_TRUE(f.contains(c.reason ? "could not be read" : "no temporary copy")) << f.toStdString();
        EXPECT_EQ(m_folder.readFile("config.ini"), kConfig);
        EXPECT_EQ(m_folder.readFile("param.ini"), kParam);

        // Once the files can be read again, they are, and saves land.
        store->loadConfig();
        store->loadParam();
        EXPECT_EQ(store->getLanguageID(), 5);
        EXPECT_EQ(store->getLensSelect(), 1);
        EXPECT_TRUE(saveAll(*store).isEmpty());
        ConfigFileRW reread;
        reread.loadParam();
        EXPECT_EQ(reread.getLanguageID(), 7);
        EXPECT_EQ(reread.getPenSelect(), 1);
        EXPECT_EQ(reread.getLensSelect(), 3);
        EXPECT_EQ(reread.getSavedSerial(0), QByteArray("NEW-A"));
        QDir(m_folder.path()).removeRecursively();
    }
}

// Nothing of the copies outlives a load, and Qt, which keeps what it read of each file name,
// never gives one copy's keys for the next one held under the same name.
TEST_F(ConfigFileRWFailedReadTest, EachLoadReadsItsOwnCopy)
{
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        const int language = i % 10; // texts of the same size, written within the same millisecond
        m_folder.writeFile("config.ini",
                           QByteArray("[Configuration]\nLanguageID=") + QByteArray::number(language));
        ConfigFileRW store;
        ASSERT_EQ(store.getLanguageID(), language);
    }
}

// A lock file far larger than any lock is junk: the save gives up at once without reading it
// (Qt's lock would read all of it on every try) and leaves it and the file as they are.
TEST_F(ConfigFileRWFailedReadTest, HugeLockFileIsNotRead)
{
    m_folder.writeFile("config.ini", kConfig);
    const qint64 size = qint64(200) << 20;
    {
        QFile lock(file("config.ini.lock"));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        ASSERT_TRUE(lock.resize(size)); // sparse: costs no disk
    }
    ConfigFileRW store; // with its full lock wait
    EXPECT_EQ(store.getLanguageID(), 5);
    store.setLanguageID(9);
    EXPECT_FALSE(store.saveConfig());
    EXPECT_TRUE(store.lastSaveFailure().contains("config.ini.lock is no lock"))
        << store.lastSaveFailure().toStdString();
    EXPECT_EQ(QFileInfo(file("config.ini.lock")).size(), size);
    EXPECT_EQ(m_folder.readFile("config.ini"), kConfig);
}

// A lock that cannot be written (a full disk, a file-size limit) is reported with the reason.
TEST_F(ConfigFileRWFailedReadTest, LockThatCannotBeWrittenSaysWhy)
{
    m_folder.writeFile("config.ini", kConfig);
    ConfigFileRW store;
    store.setLanguageID(9);
    {
        FileSizeLimit limit(0); // no byte of a lock
        EXPECT_FALSE(store.saveConfig());
    }
    EXPECT_TRUE(store.lastSaveFailure().endsWith("the lock file cannot be written: File too large"))
        << store.lastSaveFailure().toStdString();
    EXPECT_FALSE(QFileInfo::exists(file("config.ini.lock")));
    EXPECT_EQ(m_folder.readFile("config.ini"), kConfig);
    EXPECT_EQ(QDir(m_folder.settingsFolder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"config.ini"});
}
