#pragma once

#include "CamSimModule.h"
#include "platform/usb/UsbBackend.h"

#include <QStringList>
#include <QVector>

#include <functional>
#include <mutex>

namespace camsim {

// Simulated modules on an in-process USB bus, behind the USB seam. Installs itself as the
// backend for its lifetime (create it before the device link). A read that finds nothing
// waits a moment of real time for another thread's packet, then lets the read time-out pass
// on the replaceable sleeper (or the hook set below) and reports LIBUSB_ERROR_TIMEOUT.
class CamSimBus : public platform::UsbBackend
{
public:
    CamSimBus();
    ~CamSimBus() override;

    // Modules appear in the enumeration in the order added (not owned).
    void addModule(CamSimModule *module);
    // A device of another kind on the bus.
    void addForeignDevice(uint16_t vendorId, uint16_t productId);
    // The next enumeration fails / a device's descriptor or open fails.
    void setEnumerationFailure(int error);
    void setDescriptorFailure(int position, int error);
    void setOpenFailure(int position, int error);
    // Replaces how a read's time-out passes (default: the platform sleeper).
    void setTimeoutHook(std::function<void(int ms)> hook);
    // How long (real time) an empty read waits for another thread's packet; default 2 ms.
    void setReadWaitMs(int ms);

    int openHandles() const;
    QVector<int> claimedInterfaces(CamSimModule *module) const;
    // Claims, releases and closes on the module's handles, in order: "claim 2",
    // "claim 3 failed", "release 2", "release 3 not claimed", "close", "close with 2 claimed".
    // Closing drops what is still claimed, as libusb does, so only this log shows a missed release.
    QStringList interfaceLog(CamSimModule *module) const;
    bool autoDetachSet(CamSimModule *module) const;

    // platform::UsbBackend
    int init() override;
    void exit() override;
    int getDeviceList(std::vector<platform::UsbDevice *> &devices) override;
    void freeDeviceList(std::vector<platform::UsbDevice *> &devices) override;
    int getDeviceDescriptor(platform::UsbDevice *device, platform::UsbDeviceDescriptor &descriptor) override;
    int open(platform::UsbDevice *device, platform::UsbHandle **handle) override;
    void close(platform::UsbHandle *handle) override;
    bool hasDevice(platform::UsbHandle *handle) override;
    int getStringDescriptorAscii(platform::UsbHandle *handle, uint8_t index, unsigned char *data,
                                 int length) override;
    int setAutoDetachKernelDriver(platform::UsbHandle *handle, int enable) override;
    int claimInterface(platform::UsbHandle *handle, int interfaceNumber) override;
    int releaseInterface(platform::UsbHandle *handle, int interfaceNumber) override;
    int bulkTransfer(platform::UsbHandle *handle, unsigned char endpoint, unsigned char *data, int length,
                     int *transferred, unsigned int timeoutMs) override;
    int interruptTransfer(platform::UsbHandle *handle, unsigned char endpoint, unsigned char *data,
                          int length, int *transferred, unsigned int timeoutMs) override;

private:
    struct Device
    {
        CamSimModule *module = nullptr; // null: a foreign device
        uint16_t vendorId = 0;
        uint16_t productId = 0;
        int descriptorError = 0;
        int openError = 0;
        bool autoDetach = false;
        QVector<int> claimed;
        QStringList log;
    };
    struct Handle
    {
        int device = -1;
        bool open = false;
    };

    Device *deviceOf(platform::UsbHandle *handle);
    const Device *deviceOf(CamSimModule *module) const;

    mutable std::mutex m_mutex;
    QVector<Device> m_devices;
    QVector<Handle *> m_handles; // owned, kept until the bus goes so stale handles stay readable
    int m_nEnumError = 0;
    std::function<void(int)> m_timeoutHook;
    int m_nReadWaitMs = 2;
    platform::ServiceInstall<platform::UsbBackend> m_sInstall;
};

} // namespace camsim
