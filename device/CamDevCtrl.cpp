// Lifecycle, discovery and opening of the camera modules.
#include "device/CamDevCtrl.h"

#include "foundation/ConfigFileRW.h"
#include "foundation/SkyloUtils.h"
#include "platform/usb/UsbBackend.h"

#include <QDebug>

#include <cstring>

// Finds the USB camera modules, claims them in up to two slots, opens them for commands and closes
// them again. UpdateCameraInfo fills m_sSlot with claimed handles; openDevices then copies these
// to m_pActiveHandle, asks the modules for version and options and may start the mask read, so
// discovery has to run first. Before a handle is closed, DeleteThread ends the receive loops that
// might still read on it. The globals below are shared by the whole device link.
QRecursiveMutex sendMutex[2];
int MCInputPoints[50] = {};
int mcPatternEndValue = 0;
std::atomic<int> liveFrameSize{0};
std::atomic<int> acImageSize{0};

namespace {

void registerSignalTypes()
{
    // Qt drops a queued argument whose type it does not know.
    qRegisterMetaType<uchar>("uchar");
}

} // namespace

CamDevCtrl::CamDevCtrl(ConfigFileRW *config, QObject *parent)
    : QObject(parent), m_rUsb(platform::usbBackend()), m_pConfig(config)
{
    qDebug() << "CamDevCtrl::CamDevCtrl() - 1";
    registerSignalTypes();
    for (int i = 0; i < 2; ++i) {
        m_pFrameBuffer[i] = new unsigned char[kFrameBufferSize]();
        // The class gives these atomics no initial value, so they get their "nothing awaited"
        // value here, before any loop can read them.
        m_nFrameRequestTimeMs[i].store(-1);
    }
    const int r = m_rUsb.init();
    // Remembered for the destructor, which may call exit only after a successful init.
    // Construction goes on either way.
    m_bLibusbReady = r == 0;
    if (!m_bLibusbReady)
        qDebug() << "CamDevCtrl::CamDevCtrl() libusb_init =" << r;
    // Sized here so that acReceived can be indexed by packet number even before the first image
    // request.
    acReceived.fill(0, kCalibImagePackets);
    qDebug() << "CamDevCtrl::CamDevCtrl() - 2";
}

CamDevCtrl::~CamDevCtrl()
{
    qDebug() << "CamDevCtrl::~CamDevCtrl()";
    // The loops must have ended before the handles are closed and the frame buffers freed further
    // down.
    DeleteThread();
    SkyloUtils::sleepMs(500);
    if (m_pActiveHandle[0]) {
        for (int i = 0; i < m_nNumDevice; ++i) {
            platform::UsbHandle *h = m_pActiveHandle[i];
            if (!h)
                continue;
            // Both commands need the handle and its claimed interfaces, so they go out before the
            // release.
            send_set_transfer_mode(0, i);
            SkyloUtils::sleepMs(500);
            send_tracking(true, i);
            SkyloUtils::sleepMs(500);
            m_rUsb.releaseInterface(h, 2);
            m_rUsb.releaseInterface(h, 3);
            m_rUsb.close(h);
            // The slot holds the same handle. Clearing it keeps the closeSlot calls below from
            // closing that handle a second time.
            for (DeviceSlot &s : m_sSlot) {
                if (s.handle == h)
                    s.handle = nullptr;
            }
            m_pActiveHandle[i] = nullptr;
        }
    }
    m_pActiveHandle[0] = m_pActiveHandle[1] = nullptr;
    // Opened but never brought into command mode: still ours to close.
    for (int i = 0; i < 2; ++i)
        closeSlot(i);
    for (unsigned char *&buf : m_pFrameBuffer) {
        delete[] buf;
        buf = nullptr;
    }
    // libusb wants every handle closed before its exit, so this stays the last step.
    if (m_bLibusbReady)
        m_rUsb.exit();
}

void CamDevCtrl::closeSlot(int i)
{
    platform::UsbHandle *h = m_sSlot[i].handle;
    if (!h)
        return;
    m_rUsb.releaseInterface(h, 2);
    m_rUsb.releaseInterface(h, 3);
    m_rUsb.close(h);
    m_sSlot[i].handle = nullptr;
    // Matched by handle and not by index, because after swapDevice a slot and its active handle
    // can stand at different positions.
    for (platform::UsbHandle *&active : m_pActiveHandle) {
        if (active == h)
            active = nullptr;
    }
}

// Counts matching modules without opening them. The member is capped at the two slots but the
// return value is not: three modules attached give m_nNumDevice = 2 and a result of 3.
int CamDevCtrl::GetNumberOfCameraDevices()
{
    qDebug() << "CamDevCtrl::GetNumberOfCameraDevices() - 1";
    std::vector<platform::UsbDevice *> devices;
    int count = 0;
    if (m_rUsb.getDeviceList(devices) >= 0) {
        for (platform::UsbDevice *d : devices) {
            platform::UsbDeviceDescriptor desc;
            if (m_rUsb.getDeviceDescriptor(d, desc) < 0)
                continue;
            if (desc.idVendor == kCamVendorId && desc.idProduct == kCamProductId)
                ++count;
        }
        m_rUsb.freeDeviceList(devices);
    }
    m_nNumDevice = qMin(count, 2);
    qDebug() << "CamDevCtrl::GetNumberOfCameraDevices() m_nNumDevice =" << m_nNumDevice;
    return count;
}

// Rebuilds both slots from scratch: old handles are closed first, then matching modules are opened
// in the order of the device list. Returns the number of modules with both interfaces claimed; a
// failed device list gives 0.
int CamDevCtrl::UpdateCameraInfo()
{
    qDebug() << "CamDevCtrl::UpdateCameraInfo() - 1";
    // Reading on a handle that is about to close would use it after it is gone.
    if (loopRunning(0) || loopRunning(1))
        DeleteThread();
    for (int i = 0; i < 2; ++i) {
        closeSlot(i);
        m_pActiveHandle[i] = nullptr;
        // A module that does not answer this time keeps nothing of the last one.
        m_sSlot[i].eepromValid = false;
        std::memset(m_sSlot[i].serial, 0, sizeof m_sSlot[i].serial);
    }

    int taken = 0;
    std::vector<platform::UsbDevice *> devices;
    if (m_rUsb.getDeviceList(devices) < 0) {
        qDebug() << "CamDevCtrl::UpdateCameraInfo() libusb_get_device_list failed";
        m_nNumDevice = 0;
        return 0;
    }
    for (platform::UsbDevice *d : devices) {
        platform::UsbDeviceDescriptor desc;
        if (m_rUsb.getDeviceDescriptor(d, desc) < 0)
            continue;
        if (taken >= 2)
            break;
        if (desc.idVendor != kCamVendorId || desc.idProduct != kCamProductId)
            continue;
        platform::UsbHandle *h = nullptr;
        const int ro = m_rUsb.open(d, &h);
        if (ro != 0 || !h) {
            qDebug() << "CamDevCtrl::UpdateCameraInfo() libusb_open =" << ro << m_rUsb.errorName(ro);
            continue;
        }
        // taken grows only after both claims succeed, so a module that fails leaves its slot to
        // the next one. If the first of two fails, the second ends up in slot 0.
        DeviceSlot &slot = m_sSlot[taken];
        std::memset(slot.serial, 0, sizeof slot.serial);
        const int rs = m_rUsb.getStringDescriptorAscii(h, desc.iSerialNumber,
                                                       reinterpret_cast<unsigned char *>(slot.serial),
                                                       static_cast<int>(sizeof slot.serial));
        if (rs < 0)
            slot.serial[0] = 0;
        slot.handle = h;
        qDebug() << "CamDevCtrl::UpdateCameraInfo() slot" << taken << "serial" << slot.serial;
        SkyloUtils::sleepMs(200);

        // The modules' HID interfaces are bound to usbhid on Linux.
        m_rUsb.setAutoDetachKernelDriver(h, 1);
        // Names the interface being claimed, so the failure path knows what to log and whether
        // interface 2 is already held and must be released.
        int failedInterface = 2;
        int rc = m_rUsb.claimInterface(h, 2);
        qDebug().noquote() << QString::asprintf("libusb_claim_interface(2) = %d", rc);
        if (rc == 0) {
            failedInterface = 3;
            rc = m_rUsb.claimInterface(h, 3);
            qDebug().noquote() << QString::asprintf("libusb_claim_interface(3) = %d", rc);
        }
        if (rc == 0) {
            ++taken;
            continue;
        }
        if (failedInterface == 3)
            m_rUsb.releaseInterface(h, 2);
        m_rUsb.close(h);
        slot.handle = nullptr;
        std::memset(slot.serial, 0, sizeof slot.serial);
        qDebug().noquote() << QString::asprintf("libusb_claim_interface(%d) FAIL!! %d: %s: %s",
                                                failedInterface, rc, m_rUsb.errorName(rc),
                                                m_rUsb.strError(rc));
    }
    // An opened handle keeps its own reference to the device, so the list can be freed while the
    // handles stay in use.
    m_rUsb.freeDeviceList(devices);
    m_nNumDevice = taken;
    qDebug() << "CamDevCtrl::UpdateCameraInfo() m_nNumDevice =" << m_nNumDevice;
    return m_nNumDevice;
}

bool CamDevCtrl::openDevices()
{
    qDebug() << "CamDevCtrl::openDevices() - 1";
    emit sigDevicesOpening();
    bool result = true;
    for (int i = 0; i < m_nNumDevice; ++i) {
        if (m_sSlot[i].handle) {
            m_pActiveHandle[i] = m_sSlot[i].handle;
            qDebug() << "CamDevCtrl::openDevices()" << i << static_cast<void *>(m_pActiveHandle[i]);
        }
        send_tracking(false, i);
        SkyloUtils::sleepMs(200);
        bool versionOk = false;
        // Up to three tries for the version reply. A module silent on all three ends the loop, so
        // modules after it are not opened, and the result is false.
        for (int attempt = 0; attempt < 3 && !versionOk; ++attempt)
            versionOk = hid_SendPacket(nullptr, CMD_SENDVERSION, 0, i, true);
        if (!versionOk) {
            qDebug() << "CamDevCtrl::openDevices() no version from module" << i;
            result = false;
            break;
        }
        SkyloUtils::sleepMs(200);
        hid_SendPacket(nullptr, CMD_SEND_OPTION, 0, i, true);
        SkyloUtils::sleepMs(200);
    }

    const QString version = m_pConfig ? m_pConfig->getDeviceVersion(0) : QString();
    bool ok = false;
    // Takes the last two characters as a number: a version ending in "14" gives 14 and allows the
    // mask read. An empty or non-numeric ending counts as 0 and skips it.
    int fwLower = version.right(2).toInt(&ok);
    if (!ok)
        fwLower = 0;
    qDebug() << "CamDevCtrl::openDevices() request_get_mask check => device count :" << m_nNumDevice
             << "FWLower :" << fwLower;
    if (m_nNumDevice == 1 && fwLower >= 14) {
        // storeMaskChunk adds to maskLen, so a new read has to start from zero.
        maskLen = 0;
        request_get_mask(0);
    }
    return result;
}

bool CamDevCtrl::isDeviceReady(int) const
{
    return true;
}

// Returns a pointer into the slot, not a copy: its text changes with the next UpdateCameraInfo or
// swapDevice. Null for a number outside the modules found; an empty string if the serial could not
// be read.
const char *CamDevCtrl::getDeviceSerial(int nDevNum) const
{
    if (nDevNum < 0 || nDevNum >= m_nNumDevice)
        return nullptr;
    return m_sSlot[nDevNum].serial;
}

bool CamDevCtrl::isEepromValid(int nDevNum) const
{
    return validDev(nDevNum) && m_sSlot[nDevNum].eepromValid;
}

void CamDevCtrl::markCalibrated(int nDevNum)
{
    if (validDev(nDevNum))
        m_sSlot[nDevNum].eepromValid = true;
}

// Handle, serial and calibration flag change places together. openDevices takes the handles from
// the slots, so it then follows the new order.
void CamDevCtrl::swapDevice()
{
    std::swap(m_sSlot[0], m_sSlot[1]);
}

// Closing a slot that is already empty counts as success; only a number other than 0 or 1 gives
// false. The receive loops of both modules end, even though one module is closed.
bool CamDevCtrl::Close(int nDevNum)
{
    if (nDevNum < 0 || nDevNum > 1)
        return false;
    qDebug() << "CamDevCtrl::Close() - nDevNum =" << nDevNum;
    if (!m_sSlot[nDevNum].handle)
        return true;
    // No loop may read on the handle being closed.
    if (loopRunning(0) || loopRunning(1))
        DeleteThread();
    send_set_transfer_mode(0, nDevNum);
    SkyloUtils::sleepMs(200);
    send_tracking(true, nDevNum);
    SkyloUtils::sleepMs(200);
    closeSlot(nDevNum);
    m_pActiveHandle[nDevNum] = nullptr;
    return true;
}
