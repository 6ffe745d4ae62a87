// Feeds arbitrary config.ini and param.ini contents through the settings store: loading never
// hangs or crashes, every value is held to its range, keys behind any junk are still read,
// and what a save writes is read back unchanged.
#include "foundation/ConfigFileRW.h"
#include "platform/DataFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Rig
{
    Rig()
    {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        qputenv(platform::kDataFolderEnv, dir.path().toLocal8Bit());
        if (QDir("/dev/shm").exists())
            qputenv("TMPDIR", "/dev/shm"); // the store's working copies too
        folder = dir.path() + "/VELMORA/Plenvar Driver";
        QDir().mkpath(folder);
    }

    void write(const char *name, const QByteArray &bytes) const
    {
        QFile f(folder + "/" + name);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }

    // In memory where there is such a folder: every save syncs its file to disk.
    QTemporaryDir dir{QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/settings_file_fuzz-XXXXXX")
                                                : QDir::tempPath() + "/settings_file_fuzz-XXXXXX"};
    QString folder;
};

Rig &rig()
{
    static Rig *r = [] {
        // The rig lives to the end; its folder goes when the fuzzer ends its runs.
        std::atexit([] { rig().dir.remove(); });
        return new Rig;
    }();
    return *r;
}

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

void checkRanges(const ConfigFileRW &s)
{
    check(s.getNumOfCamDevice() >= 0 && s.getNumOfCamDevice() <= 2);
    check(s.getLanguageID() >= 0 && s.getLanguageID() <= 23);
    check(s.getPenSelect() == 0 || s.getPenSelect() == 1);
    check(s.getLensSelect() >= 0 && s.getLensSelect() <= 3);
    check(s.getMonitor() >= 0 && s.getMonitor() <= 1);
    check(s.getSavedSerial(0).size() <= 16 && s.getSavedSerial(1).size() <= 16);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Rig &r = rig();
    // The first two bytes split the rest into config.ini and param.ini.
    if (size < 2)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 2), static_cast<int>(size - 2));
    const int split = qMin(rest.size(), data[0] | (data[1] << 8));
    // Keys written behind whatever the file holds (other groups, subgroups, junk) are read
    // all the same.
    r.write("config.ini",
            rest.left(split) + "\n[Device]\nCount=1\n[Configuration]\nStart_Program=1\nLanguageID=7\n");
    r.write("param.ini", rest.mid(split) + "\n[Configuration]\nCheckRear=1\nLensSelect=1\n");
    ConfigFileRW store;
    store.setLockWaitMs(0);
    store.loadParam();
    checkRanges(store);
    check(store.getNumOfCamDevice() == 1);
    check(store.getStartProgram());
    check(store.getLanguageID() == 7);
    check(store.getCheckRear());
    check(store.getLensSelect() == 1);

    store.setLanguageID(3);
    store.setLensSelect(0);
    check(store.saveNumOfCamDevice() && store.saveConfig() && store.savePenTouchMode() &&
          store.saveParamAll(1));
    ConfigFileRW reread;
    reread.loadParam();
    checkRanges(reread);
    check(reread.getLanguageID() == 3 && reread.getLensSelect() == 0);
    check(reread.getNumOfCamDevice() == store.getNumOfCamDevice());
    check(reread.getStartProgram() == store.getStartProgram());
    check(reread.getPenSelect() == store.getPenSelect());
    check(reread.getPenTouchMode() == store.getPenTouchMode());
    check(reread.getCheckCeiling() == store.getCheckCeiling());
    check(reread.getCheckRear() == store.getCheckRear());
    check(reread.getMonitor() == store.getMonitor());
    check(reread.getSavedSerial(0) == store.getSavedSerial(0));
    check(reread.getSavedSerial(1) == store.getSavedSerial(1));
    return 0;
}
