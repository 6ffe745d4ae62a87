// Connecting to the modules: first connection, arrival and removal, wake-up, the firmware
// version, the display of each module and the exchange of two crossed modules.
#include "control/skylomaincontrol.h"

#include "device/CamDevCtrl.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/SkyloUtils.h"

#include <QDebug>

namespace {

// Takes the modules from a count on USB to a state the rest of the controller can use. The two
// entry points, initDeviceCheck and suspendDeviceCheck, put up the wait overlay, count the
// devices, open them through connectDevices and end in startConnectedModules, which loads the
// parameters, puts swapped modules back in order and chooses between idle and calibration needed.
// m_bConnectionStatus and the data manager's module count carry the result from step to step.
// Module types come in separately through slotSetFWVersion, so isConnected can still be false
// after a successful opening.
constexpr int kDefaultFwRevision = 10;

} // namespace

void skylomaincontrol::initDeviceCheck()
{
    // The overlay goes up before the first USB call, because the fixed pauses while opening add up
    // to 800 ms per module.
    NotifyWait(true);
    // Registration needs the parent as its target and is skipped once a handle is held, so a
    // repeated call does not register twice.
    if (!m_hDevNotify && parent())
        m_hDevNotify = platform::deviceNotifier().registerDeviceNotification(parent());
    qDebug() << "InitDeviceCheck()";
    const unsigned short n = static_cast<unsigned short>(m_psCamDevCtrl->GetNumberOfCameraDevices());
    qDebug() << "InitDeviceCheck(): device count =" << n;
    // connectDevices raises this count by one per opened module and does not reset it, so it has
    // to start at zero.
    m_psDataMgr->setNumOfCamDevice(0);
    if (n == 1 || n == 2)
        connectDevices(n);
    else
        m_bConnectionStatus = false;
    qDebug() << "InitDeviceCheck(): m_bConnectionStatus =" << m_bConnectionStatus;
    // Also called after a failure, since this is the step that takes the overlay down again.
    startConnectedModules();
}

void skylomaincontrol::suspendDeviceCheck(SYSTEM_STATE e)
{
    NotifyWait(true);
    // A device event that leaves the number of modules as recorded, such as one recorded and one
    // found, needs no reconnection, so the running modules are left alone.
    if (e == esysDEVICE_FOUND_OR_REMOVE &&
        m_psDataMgr->getNumOfCamDevice() == m_psCamDevCtrl->GetNumberOfCameraDevices()) {
        NotifyWait(false);
        return;
    }
    qDebug() << "SuspendDeviceCheck()";
    const unsigned short n = static_cast<unsigned short>(m_psCamDevCtrl->GetNumberOfCameraDevices());
    if (m_psDataMgr->getDeviceConnected(0)) {
        StopDevice();
        const int old = m_psDataMgr->getNumOfCamDevice();
        qDebug() << "SuspendDeviceCheck(): m_psDataMgr->getNumOfCamDevice() =" << old;
        for (int i = 0; i < old && i < 2; ++i) {
            // Close sends commands to the module before releasing it, which is pointless when
            // nothing is left on the bus.
            if (n != 0)
                m_psCamDevCtrl->Close(i);
            // connectDevices sets the flags again only if flag 0 is clear.
            m_psDataMgr->setDeviceConnected(i, false);
        }
        qDebug() << "SuspendDeviceCheck() - 2";
    }
    // Whatever is found now is identified anew.
    forgetModule(0);
    forgetModule(1);
    m_psDataMgr->setNumOfCamDevice(0);
    if (n == 1 || n == 2)
        connectDevices(n);
    else
        m_bConnectionStatus = false;
    m_psDataMgr->saveNumOfCamDevice();
    startConnectedModules();
}

void skylomaincontrol::forgetModule(int nDevNum)
{
    m_nDeviceType[nDevNum] = 0;
    m_psDataMgr->setDeviceVersion(nDevNum, QString());
    // The firmware revision is shared by both modules, so it falls back to the default only when
    // neither has a known type. Forgetting one while the other is still identified keeps it.
    if (m_nDeviceType[0] == 0 && m_nDeviceType[1] == 0)
        m_nFwRevision = kDefaultFwRevision;
}

void skylomaincontrol::startConnectedModules()
{
    if (!m_bConnectionStatus) {
        NotifyWait(false);
        return;
    }
    GetMonitorInf();
    const int mode = displayMode();
    qDebug() << "skylomaincontrol::systemStateChange(): eDisplayMode =" << mode;
    const int count = m_psDataMgr->getNumOfCamDevice();
    qDebug() << "FirmwareLoad:" << count;
    if (count > 0) {
        m_psDataMgr->loadParam();
        // The order matters: swapDevice exchanges the slots, openDevices points the active handles
        // at them, and only then do the serials read by index match the order that is saved.
        if (count == 2 && m_psDataMgr->checkDeviceSwap()) {
            m_psCamDevCtrl->swapDevice();
            m_psCamDevCtrl->openDevices();
            copySerialsToSettings();
            FirmwareSave_Param();
        }
    }
    if (isDeviceCalibrated(mode)) {
        systemStateCalbrationChange(0, ecsIDLE_CALIBRATION);
    } else {
        // The overlay stays up: the main window opens the set-up wizard, which hides it.
        m_bCalibrationNeeded = true;
    }
}

// Reads the serials by current slot index, so after a swap setting 0 receives the serial of the
// module now in slot 0.
void skylomaincontrol::copySerialsToSettings()
{
    for (int i = 0; i < m_psDataMgr->getNumOfCamDevice() && i < 2; ++i)
        m_psDataMgr->setDeviceSerial(i, m_psCamDevCtrl->getDeviceSerial(i));
}

void skylomaincontrol::connectDevices(unsigned short n)
{
    if (n > 2) {
        m_bConnectionStatus = false;
        return;
    }
    if (!m_psDataMgr->getDeviceConnected(0)) {
        for (int i = 0; i < n; ++i)
            m_psDataMgr->setDeviceConnected(i, true);
    }
    // This can be fewer than n, because modules that fail to open or to be claimed are skipped.
    // With n = 2 and opened = 1 the loop below runs once, the count becomes 1 and the connection
    // still stands.
    const int opened = m_psCamDevCtrl->UpdateCameraInfo();
    if ((opened != 1 && opened != 2) || !m_psCamDevCtrl->openDevices()) {
        // A module that cannot be opened or never answers its version check is not
        // connected, and nothing may count it.
        qDebug() << "skylomaincontrol::connectDevices(): connection failed, opened =" << opened;
        for (int i = 0; i < 2; ++i)
            m_psDataMgr->setDeviceConnected(i, false);
        m_psDataMgr->setNumOfCamDevice(0);
        m_bConnectionStatus = false;
        return;
    }
    for (int i = 0; i < n && i < opened; ++i) {
        if (m_psCamDevCtrl->isDeviceReady(i)) {
            m_psDataMgr->setDeviceSerial(i, m_psCamDevCtrl->getDeviceSerial(i));
            m_psDataMgr->incNumOfCamDevice();
        }
        // UpdateCameraInfo cleared the EEPROM flag that isDeviceCalibrated reads, so the data is
        // requested here, ahead of that check.
        m_psCamDevCtrl->send_get_eeprom(i);
    }
    const int count = m_psDataMgr->getNumOfCamDevice();
    m_bConnectionStatus = m_psDataMgr->getDeviceConnected(0) && count < 3 && count > 0;
}

void skylomaincontrol::closeAllDevices()
{
    for (int i = 0; i < m_psDataMgr->getNumOfCamDevice() && i < 2; ++i)
        m_psCamDevCtrl->Close(i);
}

bool skylomaincontrol::canExchangeModules() const
{
    return m_bConnectionStatus && m_psDataMgr->getNumOfCamDevice() == 2;
}

void skylomaincontrol::reopenDevicesAfterSwap()
{
    if (!canExchangeModules())
        return;
    Sequence sequence(this);
    NotifyWait(true);
    // Receiving is stopped and given a second to settle before the handles change places.
    m_psCamDevCtrl->StopRecvThread();
    SkyloUtils::sleepMs(1000);
    m_psCamDevCtrl->swapDevice();
    m_psCamDevCtrl->openDevices();
    copySerialsToSettings();
    FirmwareSave_Param();
}

void skylomaincontrol::FirmwareSave_Param()
{
    const int count = m_psDataMgr->getNumOfCamDevice();
    qDebug() << "FirmwareSave_Param:" << count;
    if (count != 0)
        m_psDataMgr->saveParamAll(count);
}

void skylomaincontrol::slotSetFWVersion(QString sVersion, int nDevNum)
{
    qDebug() << "slotSetFWVersion:" << nDevNum << sVersion;
    if (nDevNum < 0 || nDevNum > 1)
        return;
    int type = 0;
    // The dot is part of the prefix: "40.12" gives type 1, while "400.1" matches nothing and stays
    // 0, which isConnected takes as not identified.
    if (sVersion.startsWith("40."))
        type = 1;
    else if (sVersion.startsWith("30."))
        type = 2;
    else if (sVersion.startsWith("50.") || sVersion.startsWith("51.") || sVersion.startsWith("100."))
        type = 3;
    m_nDeviceType[nDevNum] = type;
    if (sVersion.startsWith("51.")) {
        // The last two characters are the revision: "51.14" gives 14, "51.05" gives 5 and is
        // stored as 0. In "51.7" they are ".7", which is no integer, so the result is 0 too.
        const int revision = sVersion.right(2).toInt();
        m_nFwRevision = revision >= 10 ? revision : 0;
    }
    if (type == 2)
        qDebug() << "slotSetFWVersion: verMinor =" << sVersion.section('.', 1, 1).toInt();
    m_psDataMgr->setDeviceVersion(nDevNum, sVersion);
}

void skylomaincontrol::GetMonitorInf()
{
    qDebug() << "skylomaincontrol::GetMonitorInf()";
    if (!m_bConnectionStatus)
        return;
    // Pointers handed out earlier by displayInfo dangle from here on, so callers must fetch them
    // again after each refresh.
    delete[] m_psDisplayInfo;
    m_nDisplayInfoCount = qBound(0, m_psDataMgr->getNumOfCamDevice(), 2);
    m_psDisplayInfo = new DisplayInfo[qMax(m_nDisplayInfoCount, 1)];
    QRect rects[2];
    SkyloUtils::getWindowRect(rects);
    for (int nDev = 0; nDev < m_nDisplayInfoCount; ++nDev) {
        m_psDisplayInfo[nDev].nDev = nDev;
        m_psDisplayInfo[nDev].sDisplayRect = rects[nDev];
        qDebug() << "skylomaincontrol::GetMonitorInf() - m_psDisplayInfo[nDev].sDisplayRect =" << nDev
                 << rects[nDev];
    }
    if (m_nDisplayInfoCount == 2) {
        const QRect &a = rects[0];
        const QRect &b = rects[1];
        // The displays must be equal in size, level at the top and touching, with module 0 on the
        // left. Two 1920 x 1080 displays at x = 0 and x = 1920 fit, as 0 + 1920 = 1920.
        const bool fits = a.width() == b.width() && a.height() == b.height() && a.top() == b.top() &&
                          a.left() + a.width() == b.left();
        if (!fits)
            showMessageBox("Please check monitor resolution and alignment.");
    }
}

const DisplayInfo *skylomaincontrol::displayInfo(int nDevNum) const
{
    if (!m_psDisplayInfo || nDevNum < 0 || nDevNum >= m_nDisplayInfoCount)
        return nullptr;
    return &m_psDisplayInfo[nDevNum];
}

int skylomaincontrol::getDeviceType(int nDevNum) const
{
    return (nDevNum == 0 || nDevNum == 1) ? m_nDeviceType[nDevNum] : 0;
}

unsigned short skylomaincontrol::getNumberOfCameraDevices()
{
    return static_cast<unsigned short>(m_psCamDevCtrl->GetNumberOfCameraDevices());
}

// Stricter than m_bConnectionStatus: each counted module must also have reported a version with a
// known prefix.
bool skylomaincontrol::isConnected() const
{
    if (!m_bConnectionStatus)
        return false;
    const int count = m_psDataMgr->getNumOfCamDevice();
    for (int i = 0; i < count && i < 2; ++i) {
        if (m_nDeviceType[i] == 0)
            return false;
    }
    return true;
}

QString skylomaincontrol::getDeviceName() const
{
    if (isConnected()) {
        if (m_nDeviceType[0] == 1)
            return QStringLiteral("Elto");
        if (m_nDeviceType[0] == 2)
            return QStringLiteral("Dovo");
    }
    return QStringLiteral("Device");
}

int skylomaincontrol::getConnectedDeviceType() const
{
    return isConnected() ? m_nDeviceType[0] : 0;
}

// Mode 1 needs valid EEPROM data from module 0, mode 2 from both. Any other mode counts as
// uncalibrated and so leads to the set-up wizard.
bool skylomaincontrol::isDeviceCalibrated(int mode) const
{
    if (mode == 1)
        return m_psCamDevCtrl->isEepromValid(0);
    if (mode == 2)
        return m_psCamDevCtrl->isEepromValid(0) && m_psCamDevCtrl->isEepromValid(1);
    return false;
}
