#pragma once

#include "foundation/DeviceRecord.h"

#include <QString>

#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace configini {
class IniRead;
}

// The program's one settings store: config.ini (user choices, device count) and param.ini
// (installation geometry, saved serials) in the edition's folder, plus a record of each
// connected camera module. Every load reads the file again; every save rewrites its keys.
// A save that cannot be made (locked, unwritable, no regular file) is skipped, logged and
// reported; the values stay in memory. A file that a load could not read is not saved over
// (its values in memory are not its own) until a load reads it.
class ConfigFileRW
{
public:
    // Called on every failed save with the file's path and what went wrong.
    using SaveFailureHandler = std::function<void(const QString &path, const QString &error)>;

    ConfigFileRW();

    QString getConfigFilePath() const;
    QString getParamFilePath() const;

    void loadConfig();
    void loadParam();
    // Each save returns whether the file holds its keys.
    bool saveNumOfCamDevice();
    bool saveConfig();
    bool savePenTouchMode();
    bool saveParamAll(int deviceCount);

    void setSaveFailureHandler(SaveFailureHandler handler) { m_saveFailureHandler = std::move(handler); }
    // Whether a save of this run failed, and the path and error of the last that did.
    bool hasSaveFailed() const { return m_bSaveFailed; }
    QString lastSaveFailure() const { return m_sLastSaveFailure; }
    // How long a save waits for a file's lock (tests shorten it).
    void setLockWaitMs(int ms) { m_nLockWaitMs = ms; }

    void setDeviceConnected(int i, bool connected);
    bool getDeviceConnected(int i) const;
    void setDeviceVersion(int i, const QString &version);
    QString getDeviceVersion(int i) const;
    void setDeviceSerial(int i, const char *serial);
    QByteArray getDeviceSerial(int i) const; // the serial's text, at most 16 bytes
    QByteArray getSavedSerial(int i) const;  // the saved serial's text, at most 16 bytes
    bool checkDeviceSwap();
    void swapDevice();

    int getNumOfCamDevice() const { return m_nNumDevice; }
    void setNumOfCamDevice(int count) { m_nNumDevice = count; }
    void incNumOfCamDevice() { ++m_nNumDevice; }
    int getDisplayMode() const;
    bool getStartProgram() const { return m_bStartProgram; }
    void setStartProgram(bool on) { m_bStartProgram = on; }
    int getLanguageID() const { return m_nLanguageID; }
    void setLanguageID(int id) { m_nLanguageID = id; }
    int getPenSelect() const { return m_nPenSelect; }
    void setPenSelect(int pen) { m_nPenSelect = pen; }
    int getPenTouchMode() const { return m_nPenTouchMode; }
    void setPenTouchMode(int mode) { m_nPenTouchMode = mode; }
    int getLensSelect() const { return m_nLensSelect; }
    void setLensSelect(int lens) { m_nLensSelect = lens; }
    bool getCheckCeiling() const { return m_bCheckCeiling; }
    void setCheckCeiling(bool on) { m_bCheckCeiling = on; }
    bool getCheckRear() const { return m_bCheckRear; }
    void setCheckRear(bool on) { m_bCheckRear = on; }
    int getMonitor() const { return m_nMonitor; }
    void setMonitor(int monitor) { m_nMonitor = monitor; }

private:
    using Keys = std::vector<std::pair<QString, QString>>;

    QString settingsFolder() const;
    bool takeRead(const configini::IniRead &ini, const QString &path, const char *where, QString &unread);
    bool saveKeys(const QString &path, const QString &unread, const char *where, const Keys &keys);

    int m_nNumDevice = 0;
    bool m_bStartProgram = false;
    int m_nLanguageID = 0;
    int m_nPenSelect = 0;
    int m_nPenTouchMode = 0;
    int m_nLensSelect = 2;
    bool m_bCheckCeiling = true;
    bool m_bCheckRear = false;
    int m_nMonitor = 0;
    int m_nMonitorStart = 0; // the display at (0,0), or 0
    std::array<std::array<char, 16>, 2> m_savedSerial = {};
    std::array<DeviceRecord, 2> m_device;

    int m_nLockWaitMs;
    // Why the last load of each file could not read it; empty once one has (or it is missing).
    QString m_sConfigUnread;
    QString m_sParamUnread;
    bool m_bSaveFailed = false;
    QString m_sLastSaveFailure;
    SaveFailureHandler m_saveFailureHandler;
};
