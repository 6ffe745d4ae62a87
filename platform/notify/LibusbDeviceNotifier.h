#pragma once

#include "platform/notify/DeviceNotifier.h"

#include <QHash>
#include <QMap>
#include <QVector>

#include <libusb.h>

class QSocketNotifier;
class QTimer;

// Camera module arrival and removal on Linux, from libusb: hotplug callbacks where libusb has
// them, else a timer that re-reads the bus and compares. Each module yields one event per HID
// interface, as Windows reports them. Everything runs on the GUI thread: libusb's event
// descriptors are watched by socket notifiers, so no thread of our own is needed.
namespace platform {

class LibusbDeviceNotifier : public DeviceNotifier
{
    Q_OBJECT
public:
    static constexpr uint16_t kCameraVendorId = 0x16D0;
    static constexpr uint16_t kCameraProductId = 0x0F8C;
    static constexpr int kDefaultPollIntervalMs = 1000;

    enum class Backend
    {
        Auto,    // hotplug, or polling where hotplug cannot be had
        Polling, // polling only
    };

    explicit LibusbDeviceNotifier(Backend eBackend = Backend::Auto,
                                  int nPollIntervalMs = kDefaultPollIntervalMs, QObject *parent = nullptr);
    ~LibusbDeviceNotifier() override;

    // True while monitoring by polling (also when hotplug was asked for but failed).
    bool isPolling() const { return m_psPollTimer != nullptr; }

protected:
    bool startMonitoring() override;
    void stopMonitoring() override;

private:
    static int LIBUSB_CALL hotplugCallback(libusb_context *ctx, libusb_device *dev,
                                           libusb_hotplug_event event, void *userData);
    static void LIBUSB_CALL pollfdAdded(int fd, short events, void *userData);
    static void LIBUSB_CALL pollfdRemoved(int fd, void *userData);

    bool startHotplug();
    void startPolling();
    void watchFd(int fd, short events);
    void unwatchFd(int fd);
    void unwatchAll();
    void handleLibusbEvents();
    void pollBus();

    // A module by its place on the bus and the HID interfaces it showed on arrival, so that
    // its removal names the same interfaces after the device is gone.
    struct Module
    {
        uint8_t nBus = 0;
        uint8_t nAddress = 0;
        QVector<int> sHidInterfaces;
        bool bComposite = false;
    };
    static Module readModule(libusb_device *dev);
    void moduleArrived(const Module &sModule);
    void moduleRemoved(uint8_t nBus, uint8_t nAddress);

    Backend m_eBackend;
    int m_nPollIntervalMs;
    libusb_context *m_pContext = nullptr;
    libusb_hotplug_callback_handle m_hHotplug = 0;
    bool m_bHotplugRegistered = false;
    QTimer *m_psPollTimer = nullptr;
    QHash<int, QVector<QSocketNotifier *>> m_sFdNotifiers;
    QMap<uint16_t, Module> m_sModules; // by bus << 8 | address
};

} // namespace platform
