#include "foundation/ConfigFileRW.h"

#include "foundation/ConfigFileRWIni.h"
#include "foundation/Edition.h"
#include "foundation/SerialText.h"
#include "foundation/SkyloUtils.h"
#include "platform/DataFolder.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace {

QString number(int value)
{
    return QString::asprintf("%d", value);
}

// A stored number held to lo..hi (ranges that hold 0): text that is no number reads as 0, a
// number outside the range, however long, as the start value.
int rangedValue(const QSettings &s, const QString &key, int lo, int hi, int startValue)
{
    const QString text = s.value(key).toString().trimmed();
    bool ok = false;
    qlonglong v = text.toLongLong(&ok);
    if (!ok) {
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        // toLongLong() fails on overflow as well as on garbage, so a number of twenty nines
        // arrives here just like "abc"; the pattern tells them apart.
        if (!digits.match(text).hasMatch())
            return 0;
        // A long negative number becomes hi + 1 too: the check below only needs a value outside
        // the range. Widening first keeps the sum from overflowing int.
        v = hi + qlonglong(1); // too long for any range
    }
    if (v < lo || v > hi) {
        qDebug().noquote() << "ConfigFileRW:" << key << "=" << text.left(32) << "out of range, reads as"
                           << startValue;
        return startValue;
    }
    return static_cast<int>(v);
}

} // namespace

ConfigFileRW::ConfigFileRW() : m_nLockWaitMs(configini::kLockWaitMs)
{
    m_nNumDevice = 0;
    m_bStartProgram = false;
    m_nLanguageID = 0;
    m_nPenSelect = 0;
    m_nPenTouchMode = 0;
    // Must follow the defaults above: loadConfig() leaves a member alone when its key or the whole
    // file is absent, and defaults set afterwards would overwrite what it read.
    loadConfig();
    m_nLensSelect = 2;
    m_bCheckCeiling = true;
    m_bCheckRear = false;
    m_nMonitor = 0;

    QList<QRect> rects;
    SkyloUtils::getWindowRectAll(rects);
    for (int i = 0; i < rects.size(); ++i) {
        if (rects[i].left() == 0 && rects[i].top() == 0) {
            m_nMonitor = i;
            break;
        }
    }
    // Kept apart from m_nMonitor, which setMonitor() and loadParam() change, so that a stored
    // index that no longer fits has a fixed fallback.
    m_nMonitorStart = m_nMonitor;

    m_savedSerial = {};
    m_device = {};
}

QString ConfigFileRW::settingsFolder() const
{
    QString base = platform::commonDataFolder();
    if (base.isEmpty())
        base = QDir::currentPath();
    // The folder constant brings its own leading slash; without it the name would fuse with the
    // last folder of base.
    return base + QString::fromUtf8(edition::kSettingsFolder);
}

QString ConfigFileRW::getConfigFilePath() const
{
    return settingsFolder() + "/config.ini";
}

QString ConfigFileRW::getParamFilePath() const
{
    return settingsFolder() + "/param.ini";
}

bool ConfigFileRW::takeRead(const configini::IniRead &ini, const QString &path, const char *where,
                            QString &unread)
{
    if (ini.ok()) {
        unread.clear();
        return true;
    }
    // What is in memory now is not what the file holds: no save may put it in the file's place.
    unread = ini.error();
    qDebug().noquote() << QStringLiteral("ConfigFileRW::%1: cannot read").arg(QLatin1String(where))
                       << path + ":" << unread << "- it is not saved over until it is read";
    return false;
}

void ConfigFileRW::loadConfig()
{
    const QString path = getConfigFilePath();
    if (!QFileInfo::exists(path)) {
        m_sConfigUnread.clear();
        return;
    }
    configini::IniRead ini(path);
    if (!takeRead(ini, path, "loadConfig()", m_sConfigUnread))
        return;
    QSettings &s = ini.settings();
    s.beginGroup("Device");
    if (s.contains("Count")) {
        const int count = s.value("Count").toInt();
        // Only 0, 1 or 2 modules can have been counted; anything else counts none.
        m_nNumDevice = (count >= 0 && count <= 2) ? count : 0;
    }
    s.endGroup();
    s.beginGroup("Configuration");
    if (s.contains("Start_Program"))
        m_bStartProgram = s.value("Start_Program").toInt() != 0;
    if (s.contains("LanguageID"))
        m_nLanguageID = rangedValue(s, "LanguageID", 0, edition::kLanguageNameCount, 0);
    if (s.contains("PenSelect"))
        m_nPenSelect = rangedValue(s, "PenSelect", 0, 1, 0);
    if (s.contains("Pen_Touch_Mode"))
        m_nPenTouchMode = s.value("Pen_Touch_Mode").toInt();
    s.endGroup();
}

void ConfigFileRW::loadParam()
{
    const QString path = getParamFilePath();
    if (!QFileInfo::exists(path)) {
        m_sParamUnread.clear();
        return;
    }
    configini::IniRead ini(path);
    if (!takeRead(ini, path, "loadParam()", m_sParamUnread))
        return;
    QSettings &s = ini.settings();
    s.beginGroup("Configuration");
    if (s.contains("LensSelect"))
        m_nLensSelect = rangedValue(s, "LensSelect", 0, 3, 2);
    if (s.contains("CheckCeiling"))
        m_bCheckCeiling = rangedValue(s, "CheckCeiling", 0, 1, 1) != 0;
    if (s.contains("CheckRear"))
        m_bCheckRear = rangedValue(s, "CheckRear", 0, 1, 0) != 0;
    if (s.contains("Monitor")) {
        // An index into the display list as it is now.
        QList<QRect> rects;
        SkyloUtils::getWindowRectAll(rects);
        m_nMonitor = rangedValue(s, "Monitor", 0, qMax(0, rects.size() - 1), m_nMonitorStart);
    }
    for (int i = 1; i <= 2; ++i) {
        const QString key = QString::asprintf("SerialNumber%d", i);
        if (!s.contains(key))
            continue;
        const QByteArray bytes = s.value(key).toString().toLocal8Bit();
        m_savedSerial[i - 1] = SerialText::fromBytes(bytes.constData(), bytes.size());
    }
    s.endGroup();
}

bool ConfigFileRW::saveKeys(const QString &path, const QString &unread, const char *where, const Keys &keys)
{
    QString error;
    if (!unread.isEmpty()) {
        error = QStringLiteral("it could not be read (%1), so its values are not known").arg(unread);
    } else {
        configini::IniSave ini(path, m_nLockWaitMs);
        for (const auto &key : keys)
            ini.setValue(key.first, key.second);
        if (ini.commit())
            return true;
        error = ini.error();
    }
    qDebug().noquote() << QStringLiteral("ConfigFileRW::%1: not saved to").arg(QLatin1String(where))
                       << path + ":" << error;
    m_bSaveFailed = true;
    m_sLastSaveFailure = path + ": " + error;
    if (m_saveFailureHandler)
        m_saveFailureHandler(path, error);
    return false;
}

bool ConfigFileRW::saveNumOfCamDevice()
{
    return saveKeys(getConfigFilePath(), m_sConfigUnread, "saveNumOfCamDevice()",
                    {{"Device/Count", number(m_nNumDevice)}});
}

bool ConfigFileRW::saveConfig()
{
    return saveKeys(getConfigFilePath(), m_sConfigUnread, "saveConfig()",
                    {{"Configuration/Start_Program", number(m_bStartProgram ? 1 : 0)},
                     {"Configuration/LanguageID", number(m_nLanguageID)},
                     {"Configuration/PenSelect", number(m_nPenSelect)}});
}

bool ConfigFileRW::savePenTouchMode()
{
    return saveKeys(getConfigFilePath(), m_sConfigUnread, "savePenTouchMode()",
                    {{"Configuration/Pen_Touch_Mode", number(m_nPenTouchMode)}});
}

bool ConfigFileRW::saveParamAll(int deviceCount)
{
    if (deviceCount == 2) {
        for (int i = 0; i < 2; ++i) {
            m_savedSerial[i] = m_device[i].serial;
            qDebug() << "ConfigFileRW::saveParamAll():" << i << SerialText::text(m_savedSerial[i]);
        }
    }
    Keys keys = {{"Configuration/LensSelect", number(m_nLensSelect)},
                 {"Configuration/CheckCeiling", number(m_bCheckCeiling ? 1 : 0)},
                 {"Configuration/CheckRear", number(m_bCheckRear ? 1 : 0)},
                 {"Configuration/Monitor", number(m_nMonitor)}};
    if (deviceCount == 2) {
        for (int i = 1; i <= 2; ++i)
            keys.push_back({QString::asprintf("Configuration/SerialNumber%d", i),
                            QString::fromLocal8Bit(SerialText::text(m_savedSerial[i - 1]))});
    }
    return saveKeys(getParamFilePath(), m_sParamUnread, "saveParamAll()", keys);
}

// Here and in the other per-device methods i must be 0 or 1, as the array's [] does not check it.
void ConfigFileRW::setDeviceConnected(int i, bool connected)
{
    m_device[i].connected = connected;
}

bool ConfigFileRW::getDeviceConnected(int i) const
{
    return m_device[i].connected;
}

void ConfigFileRW::setDeviceVersion(int i, const QString &version)
{
    m_device[i].firmwareVersion = version;
}

QString ConfigFileRW::getDeviceVersion(int i) const
{
    return m_device[i].firmwareVersion;
}

void ConfigFileRW::setDeviceSerial(int i, const char *serial)
{
    // A null serial keeps the one recorded before.
    if (!serial)
        return;
    m_device[i].serial = SerialText::fromBytes(serial, 16);
}

QByteArray ConfigFileRW::getDeviceSerial(int i) const
{
    return SerialText::text(m_device[i].serial);
}

QByteArray ConfigFileRW::getSavedSerial(int i) const
{
    return SerialText::text(m_savedSerial[i]);
}

bool ConfigFileRW::checkDeviceSwap()
{
    const QByteArray d0 = SerialText::text(m_device[0].serial);
    const QByteArray d1 = SerialText::text(m_device[1].serial);
    const QByteArray s0 = SerialText::text(m_savedSerial[0]);
    const QByteArray s1 = SerialText::text(m_savedSerial[1]);
    qDebug().noquote() << "checkDeviceSwap:" << ('"' + d0 + '"') << ('"' + d1 + '"') << "|"
                       << ('"' + s0 + '"') << ('"' + s1 + '"');
    // Holds only for an exact crossover: with A, B saved, connected B, A swaps, while A, B or B, C
    // does not. Two equal saved serials can never swap, since d0 cannot differ from one and match
    // the other.
    if (d0 != s0 && d0 == s1 && d1 != s1 && d1 == s0) {
        qDebug() << "swap device";
        swapDevice();
        return true;
    }
    qDebug() << "no swap";
    return false;
}

void ConfigFileRW::swapDevice()
{
    // Whole records change places, connection state and firmware version included; the saved
    // serials stay put.
    std::swap(m_device[0], m_device[1]);
}

int ConfigFileRW::getDisplayMode() const
{
    if (m_nNumDevice == 1)
        return 1;
    if (m_nNumDevice == 2)
        return 2;
    // Other counts also end here, such as 3 after incNumOfCamDevice() has gone past 2.
    return 0;
}
