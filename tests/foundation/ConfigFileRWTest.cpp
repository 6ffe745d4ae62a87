/*
 * Checks how ConfigFileRW reads config.ini and param.ini, replaces values it can't use, writes
 * settings back, and exchanges two device records when their serials come back in the other order.
 * A test writes INI text into the fixture's temporary folder, builds a store, and compares its
 * getters or the bytes left on disk. The constructor already reads config.ini, so several tests
 * never call loadConfig, while loadParam is called before the param.ini values are compared.
 * Displays have to be set before the store is built, because its starting monitor index comes from
 * them.
 */
#include "foundation/ConfigFileRW.h"
#include "FakeDisplaySource.h"
#include "TempDataFolder.h"

#include <QFile>
#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

using testsupport::FakeDisplaySource;
using testsupport::TempDataFolder;

namespace {

// A new fixture object is built for each test, so files and display layouts don't carry over. It
// also outlives the stores, which are locals of the test bodies.
class ConfigFileRWTest : public ::testing::Test
{
protected:
    // The display at (0,0) is enumerated first but sorted second, so its index shows the sorting.
    ConfigFileRWTest() { m_displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(-1280, 0, 1280, 1024)}); }

    // Reads through a QSettings of its own, so the result is what reached the disk and not what
    // the store holds in memory. A missing key gives an empty string, so comparing with "0" also
    // proves that the key was written.
    QString iniValue(const QString &file, const QString &key) const
    {
        QSettings s(m_folder.settingsFolder() + "/" + file, QSettings::IniFormat);
        // The codec has to be set before the first value is read, or non-ASCII text is not decoded
        // as UTF-8.
        s.setIniCodec("UTF-8");
        return s.value(key).toString();
    }

    TempDataFolder m_folder;
    FakeDisplaySource m_displays;
};

} // namespace

TEST_F(ConfigFileRWTest, FirstStartWithoutFilesGivesStartValues)
{
    ConfigFileRW store;
    store.loadParam();
    EXPECT_EQ(store.getConfigFilePath(), m_folder.path() + "/VELMORA/Plenvar Driver/config.ini");
    EXPECT_EQ(store.getParamFilePath(), m_folder.path() + "/VELMORA/Plenvar Driver/param.ini");
    EXPECT_EQ(store.getNumOfCamDevice(), 0);
    EXPECT_FALSE(store.getStartProgram());
    EXPECT_EQ(store.getLanguageID(), 0);
    EXPECT_EQ(store.getPenSelect(), 0);
    EXPECT_EQ(store.getPenTouchMode(), 0);
    // The start values of lens and ceiling are not zero, so a store that merely cleared its fields
    // would fail here.
    EXPECT_EQ(store.getLensSelect(), 2);
    EXPECT_TRUE(store.getCheckCeiling());
    EXPECT_FALSE(store.getCheckRear());
    EXPECT_EQ(store.getMonitor(), 1); // the display at (0,0), first enumerated, second after sorting
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(store.getDeviceConnected(i));
        EXPECT_TRUE(store.getDeviceVersion(i).isEmpty());
        EXPECT_TRUE(store.getDeviceSerial(i).isEmpty());
        EXPECT_TRUE(store.getSavedSerial(i).isEmpty());
    }
    EXPECT_FALSE(QFile::exists(store.getConfigFilePath())); // nothing written by loading
}

TEST_F(ConfigFileRWTest, NoDisplayAtOriginGivesMonitorZero)
{
    // One display with left edge 0 and another with top edge 0, neither at (0,0).
    m_displays.setDisplays({QRect(-800, 50, 800, 600), QRect(0, 20, 800, 600), QRect(800, 0, 800, 600)});
    // Sorted by left edge the displays start at -800, 0 and 800. A search that looked at the left
    // edge alone would give 1, and one that looked at the top edge alone would give 2, so 0 shows
    // that both coordinates have to match.
    ConfigFileRW store;
    EXPECT_EQ(store.getMonitor(), 0);
}

TEST_F(ConfigFileRWTest, PartialAndGarbageFiles)
{
    // Only the count is present, with CR LF line ends; the absent keys must keep their start
    // values.
    m_folder.writeFile("config.ini", "[Device]\r\nCount=2\r\n");
    {
        // The inner scope ends this store before the file is rewritten for the next one.
        ConfigFileRW store;
        EXPECT_EQ(store.getNumOfCamDevice(), 2);
        EXPECT_FALSE(store.getStartProgram());
        EXPECT_EQ(store.getLanguageID(), 0);
    }
    // Each value tests another rule: 7 is a number outside the accepted counts, 5 is a flag other
    // than 0 or 1, and x is no number.
    m_folder.writeFile("config.ini",
                       "[Device]\nCount=7\n[Configuration]\nStart_Program=5\nLanguageID=x\nPenSelect=1\n"
                       "Pen_Touch_Mode=1\n");
    // The byte-order mark stands directly before the group line. LensSelect=0 and CheckCeiling=0
    // both differ from their start values, so reading them back proves that the mark did not hide
    // the group.
    m_folder.writeFile("param.ini", "\xEF\xBB\xBF[Configuration]\nLensSelect=0\nCheckCeiling=0\nCheckRear=3\n"
                                    "Monitor=abc\nSerialNumber2=ZZ\n");
    ConfigFileRW store;
    EXPECT_EQ(store.getNumOfCamDevice(), 0); // a count no connection can have counts no module
    EXPECT_TRUE(store.getStartProgram());    // any number other than 0
    EXPECT_EQ(store.getLanguageID(), 0);     // not a number
    EXPECT_EQ(store.getPenSelect(), 1);
    EXPECT_EQ(store.getPenTouchMode(), 1);
    // Reading again over other values: the count outside 0..2 and the non-number both read as 0.
    store.setNumOfCamDevice(2);
    store.setLanguageID(5);
    store.loadConfig();
    EXPECT_EQ(store.getNumOfCamDevice(), 0);
    EXPECT_EQ(store.getLanguageID(), 0);
    // Set to 1 so that the 0 expected below must come from loading "abc". The start value is also
    // 1 with these displays, so a text that is no number reads as 0 and does not fall back to the
    // start value.
    store.setMonitor(1);
    store.loadParam();
    EXPECT_EQ(store.getLensSelect(), 0);
    EXPECT_FALSE(store.getCheckCeiling());
    // Start_Program=5 counted as true above, but CheckRear=3 does not: the flags of the two files
    // follow different rules.
    EXPECT_FALSE(store.getCheckRear()); // a flag of 3 is out of range: its start value
    EXPECT_EQ(store.getMonitor(), 0);
    // The keys count from 1 and the indices from 0, so the missing SerialNumber1 is index 0 and
    // SerialNumber2 is index 1.
    EXPECT_EQ(store.getSavedSerial(0), QByteArray());
    EXPECT_EQ(store.getSavedSerial(1), QByteArray("ZZ"));

    // Garbage that is no INI at all changes nothing.
    m_folder.writeFile("param.ini", QByteArray("\x00\x01\xff garbage ]]] = \n", 20));
    store.loadParam();
    // The value was 0 before this load and its start value is 2, so a load that reset the settings
    // on unreadable input would show.
    EXPECT_EQ(store.getLensSelect(), 0);
}

TEST_F(ConfigFileRWTest, SavesWriteDecimalTextsAndKeepOtherKeys)
{
    // A key the store has no setting for; it must survive the three saves below.
    m_folder.writeFile("config.ini", "[Configuration]\nOther=keep me\n");
    ConfigFileRW store;
    store.setNumOfCamDevice(2);
    store.setStartProgram(true);
    store.setLanguageID(11);
    store.setPenSelect(1);
    store.setPenTouchMode(1);
    // The text is examined only after all three saves, so the test fixes their combined result and
    // not which call writes which key.
    store.saveNumOfCamDevice();
    store.saveConfig();
    store.savePenTouchMode();
    // The raw bytes are examined because the form matters: QSettings would store a bool as "true",
    // while the file has to hold 1.
    const QByteArray text = m_folder.readFile("config.ini");
    EXPECT_TRUE(text.contains("Count=2")) << text.constData();
    EXPECT_TRUE(text.contains("Start_Program=1")) << text.constData();
    EXPECT_TRUE(text.contains("LanguageID=11"));
    EXPECT_TRUE(text.contains("PenSelect=1"));
    EXPECT_TRUE(text.contains("Pen_Touch_Mode=1"));
    EXPECT_TRUE(text.contains("Other=keep me"));

    // A second store built on the same file shows that the saved texts are also readable by the
    // constructor.
    ConfigFileRW reread;
    EXPECT_EQ(reread.getNumOfCamDevice(), 2);
    EXPECT_TRUE(reread.getStartProgram());
    EXPECT_EQ(reread.getLanguageID(), 11);
}

TEST_F(ConfigFileRWTest, SaveParamAllWritesSerialsOnlyWithTwoModules)
{
    m_folder.writeFile("param.ini", "[Configuration]\nSerialNumber1=OLD-A\nSerialNumber2=OLD-B\n");
    ConfigFileRW store;
    store.loadParam();
    // The serial of a found device and the saved serial are separate records. Setting the first
    // leaves the second alone until a save with two modules copies it over.
    store.setDeviceSerial(0, "NEW-A");
    store.setDeviceSerial(1, "NEW-B");
    store.setLensSelect(1);
    store.setCheckCeiling(false);
    store.setCheckRear(true);
    store.setMonitor(1);
    // With a count of 1 the four plain settings are written, but both the file and the store keep
    // the old serials.
    store.saveParamAll(1);
    EXPECT_EQ(iniValue("param.ini", "Configuration/LensSelect"), "1");
    EXPECT_EQ(iniValue("param.ini", "Configuration/CheckCeiling"), "0");
    EXPECT_EQ(iniValue("param.ini", "Configuration/CheckRear"), "1");
    EXPECT_EQ(iniValue("param.ini", "Configuration/Monitor"), "1");
    EXPECT_EQ(iniValue("param.ini", "Configuration/SerialNumber1"), "OLD-A");
    EXPECT_EQ(store.getSavedSerial(0), QByteArray("OLD-A"));

    // With a count of 2 the found serials replace the saved ones, in memory and in the file.
    store.saveParamAll(2);
    EXPECT_EQ(store.getSavedSerial(0), QByteArray("NEW-A"));
    EXPECT_EQ(store.getSavedSerial(1), QByteArray("NEW-B"));
    EXPECT_EQ(iniValue("param.ini", "Configuration/SerialNumber1"), "NEW-A");
    EXPECT_EQ(iniValue("param.ini", "Configuration/SerialNumber2"), "NEW-B");
}

TEST_F(ConfigFileRWTest, SixteenByteSerialsStayWithinSixteenBytes)
{
    ConfigFileRW store;
    const char longSerial[] = "0123456789ABCDEF-tail-that-is-not-part";
    // Only the first 16 characters are kept; the tail is dropped without an error.
    store.setDeviceSerial(0, longSerial);
    // Exactly 16 characters, so the serial fills the whole length and leaves no room for a
    // terminating zero. It differs from the other serial in its last character alone.
    store.setDeviceSerial(1, "0123456789ABCDEX");
    EXPECT_EQ(store.getDeviceSerial(0), QByteArray("0123456789ABCDEF"));
    store.setDeviceSerial(1, nullptr); // leaves the record as it was
    EXPECT_EQ(store.getDeviceSerial(1), QByteArray("0123456789ABCDEX"));
    store.saveParamAll(2);
    // The file must hold 16 characters and nothing after them, although no zero marks the end of
    // the serial.
    EXPECT_EQ(iniValue("param.ini", "Configuration/SerialNumber1"), "0123456789ABCDEF");

    // The same limit applies on the way in: the 20 characters from the file are cut to 16.
    m_folder.writeFile("param.ini", "[Configuration]\nSerialNumber1=0123456789ABCDEFGHIJ\n");
    store.loadParam();
    EXPECT_EQ(store.getSavedSerial(0), QByteArray("0123456789ABCDEF"));
}

TEST_F(ConfigFileRWTest, SwapCheckTable)
{
    // The saved pair goes into param.ini and the found pair into the device records; swapped is
    // the expected answer.
    struct Case
    {
        const char *saved0, *saved1, *found0, *found1;
        bool swapped;
    };
    // A swap needs both found serials to match the saved ones crosswise. Saved A, B with found B,
    // C crosses only once and stays; four times A fits straight as well as crosswise and stays
    // too. The last row's serials differ only in the 16th byte, so a comparison that stopped
    // earlier would take them for equal and miss the swap.
    const Case cases[] = {
        {"A", "B", "B", "A", true},
        {"A", "B", "A", "B", false},
        {"", "", "B", "A", false},
        {"A", "B", "B", "B", false},
        {"A", "B", "B", "C", false},
        {"A", "A", "A", "A", false},
        {"0123456789ABCDEF", "0123456789ABCDEX", "0123456789ABCDEX", "0123456789ABCDEF", true},
    };
    for (const Case &c : cases) {
        m_folder.writeFile("param.ini", QByteArray("[Configuration]\nSerialNumber1=") + c.saved0 +
                                            "\nSerialNumber2=" + c.saved1 + "\n");
        // A new store for each row, so flags and versions exchanged by an earlier row can't affect
        // this one.
        ConfigFileRW store;
        store.loadParam();
        store.setDeviceSerial(0, c.found0);
        store.setDeviceSerial(1, c.found1);
        // Only device 0 is marked connected. The flags therefore differ, and an exchange of them
        // becomes visible.
        store.setDeviceConnected(0, true);
        store.setDeviceVersion(0, "40.01");
        store.setDeviceVersion(1, "40.02");
        EXPECT_EQ(store.checkDeviceSwap(), c.swapped) << c.saved0 << c.saved1 << c.found0 << c.found1;
        // Serial, version and connected flag have to move together; a record changed only in part
        // would mix two devices.
        if (c.swapped) {
            EXPECT_EQ(store.getDeviceSerial(0), QByteArray(c.found1));
            EXPECT_EQ(store.getDeviceVersion(0), "40.02");
            EXPECT_FALSE(store.getDeviceConnected(0));
            EXPECT_TRUE(store.getDeviceConnected(1));
        } else {
            EXPECT_EQ(store.getDeviceSerial(0), QByteArray(c.found0));
        }
    }
}

namespace {

// A Qt message handler is a plain function and can't carry state, so the messages are collected in
// a global.
QStringList g_log;

void collectLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log.append(message);
}

} // namespace

TEST_F(ConfigFileRWTest, SwapCheckLogsTheSixteenByteTexts)
{
    m_folder.writeFile("param.ini",
                       "[Configuration]\nSerialNumber1=0123456789ABCDEF-saved\nSerialNumber2=B\n");
    ConfigFileRW store;
    store.loadParam();
    store.setDeviceSerial(0, "B");
    store.setDeviceSerial(1, "0123456789ABCDEF-found");
    g_log.clear();
    // Installed around the one call only, so messages from loading don't enter the list, and put
    // back before the checks so that later output goes its usual way.
    const QtMessageHandler previous = qInstallMessageHandler(collectLog);
    const bool swapped = store.checkDeviceSwap();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(swapped); // compared on the first 16 bytes only
    // The found pair is logged before the bar and the saved pair after it, each in slot order. The
    // tails "-found" and "-saved" must not appear.
    EXPECT_EQ(g_log, (QStringList{"checkDeviceSwap: \"B\" \"0123456789ABCDEF\" | \"0123456789ABCDEF\" \"B\"",
                                  "swap device"}));
}

TEST_F(ConfigFileRWTest, DisplayModeFollowsTheCount)
{
    ConfigFileRW store;
    // The index is the count: 0, 1 and 2 give the mode of the same number, while 3 and 4 give 0.
    const int expected[] = {0, 1, 2, 0, 0};
    for (int count = 0; count < 5; ++count) {
        store.setNumOfCamDevice(count);
        EXPECT_EQ(store.getDisplayMode(), expected[count]);
    }
    store.setNumOfCamDevice(0);
    store.incNumOfCamDevice();
    EXPECT_EQ(store.getNumOfCamDevice(), 1);
}
