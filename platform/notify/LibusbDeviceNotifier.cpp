/*
 * Watches the USB bus for one vendor and product id and reports the HID interfaces of matching
 * modules as they come and go. Where libusb offers hotplug, its descriptors are tied to the Qt
 * event loop, and activity on them leads through handleLibusbEvents() to hotplugCallback();
 * otherwise a timer compares bus listings in pollBus(). Both paths end in moduleArrived() and
 * moduleRemoved(), which compare with m_sModules, the map of known modules, and deliver the
 * events. The context made at start lives until stopMonitoring().
 */
#include "platform/notify/LibusbDeviceNotifier.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <poll.h>

namespace platform {
namespace {

// Bus 1, address 2 gives 0x0102; each number has its own byte, so no two pairs share a key.
uint16_t moduleKey(uint8_t nBus, uint8_t nAddress)
{
    return static_cast<uint16_t>(nBus << 8 | nAddress);
}

} // namespace

LibusbDeviceNotifier::LibusbDeviceNotifier(Backend eBackend, int nPollIntervalMs, QObject *parent)
    : DeviceNotifier(parent), m_eBackend(eBackend), m_nPollIntervalMs(nPollIntervalMs)
{
}

LibusbDeviceNotifier::~LibusbDeviceNotifier()
{
    // This must happen here: once the base destructor runs, the overrides and the members they use
    // are gone.
    if (m_pContext)
        stopMonitoring();
}

bool LibusbDeviceNotifier::startMonitoring()
{
    const int nResult = libusb_init(&m_pContext);
    if (nResult != LIBUSB_SUCCESS) {
        qDebug() << "LibusbDeviceNotifier::startMonitoring(): libusb_init =" << libusb_error_name(nResult);
        m_pContext = nullptr;
        return false;
    }
    // Hotplug is tried unless polling was asked for, and a failed try falls back to polling in the
    // same context, so only a failing libusb_init() makes the start fail.
    if (m_eBackend == Backend::Polling || !startHotplug())
        startPolling();
    return true;
}

void LibusbDeviceNotifier::stopMonitoring()
{
    if (!m_pContext)
        return;
    // The order matters: the hotplug callback and the descriptors are given up while the context
    // still exists, since both calls take it, and libusb_exit() closes descriptors that no socket
    // notifier may still be watching.
    delete m_psPollTimer;
    m_psPollTimer = nullptr;
    if (m_bHotplugRegistered) {
        libusb_hotplug_deregister_callback(m_pContext, m_hHotplug);
        m_bHotplugRegistered = false;
    }
    unwatchAll();
    libusb_exit(m_pContext);
    m_pContext = nullptr;
    m_sModules.clear();
}

bool LibusbDeviceNotifier::startHotplug()
{
    if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
        qDebug() << "LibusbDeviceNotifier::startHotplug(): no hotplug, polling";
        return false;
    }
    const libusb_pollfd **ppFds = libusb_get_pollfds(m_pContext);
    if (!ppFds) {
        qDebug() << "LibusbDeviceNotifier::startHotplug(): no event descriptors, polling";
        return false;
    }
    for (const libusb_pollfd **pp = ppFds; *pp; ++pp)
        watchFd((*pp)->fd, (*pp)->events);
    libusb_free_pollfds(ppFds);
    libusb_set_pollfd_notifiers(m_pContext, pollfdAdded, pollfdRemoved, this);

    // The modules present now arrive while the first registration is not yet in place: they
    // are remembered, so that their removal is reported, but their arrival reaches nobody, as
    // on Windows, where a window learns only of changes after it registered.
    const int nResult = libusb_hotplug_register_callback(
        m_pContext,
        static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                          LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
        LIBUSB_HOTPLUG_ENUMERATE, kCameraVendorId, kCameraProductId, LIBUSB_HOTPLUG_MATCH_ANY,
        hotplugCallback, this, &m_hHotplug);
    if (nResult != LIBUSB_SUCCESS) {
        qDebug() << "LibusbDeviceNotifier::startHotplug(): libusb_hotplug_register_callback ="
                 << libusb_error_name(nResult) << ", polling";
        // Polling must start from scratch: without socket notifiers, and with an empty map, as
        // enumeration may already have filled it.
        unwatchAll();
        m_sModules.clear();
        return false;
    }
    m_bHotplugRegistered = true;
    return true;
}

void LibusbDeviceNotifier::startPolling()
{
    pollBus(); // the modules present now, remembered as above
    m_psPollTimer = new QTimer(this);
    connect(m_psPollTimer, &QTimer::timeout, this, &LibusbDeviceNotifier::pollBus);
    m_psPollTimer->start(m_nPollIntervalMs);
}

void LibusbDeviceNotifier::watchFd(int fd, short events)
{
    QVector<QSocketNotifier *> &sNotifiers = m_sFdNotifiers[fd];
    const auto add = [&](QSocketNotifier::Type eType) {
        auto *psNotifier = new QSocketNotifier(fd, eType, this);
        connect(psNotifier, &QSocketNotifier::activated, this, &LibusbDeviceNotifier::handleLibusbEvents);
        sNotifiers.append(psNotifier);
    };
    // A descriptor polled for both directions gets two notifiers, as a QSocketNotifier handles one
    // type each.
    if (events & POLLIN)
        add(QSocketNotifier::Read);
    if (events & POLLOUT)
        add(QSocketNotifier::Write);
}

void LibusbDeviceNotifier::unwatchFd(int fd)
{
    // May run inside a notifier's own activation.
    for (QSocketNotifier *psNotifier : m_sFdNotifiers.take(fd)) {
        // Disabling stops it at once, while deleteLater() leaves the object alive until its signal
        // has returned.
        psNotifier->setEnabled(false);
        psNotifier->deleteLater();
    }
}

void LibusbDeviceNotifier::unwatchAll()
{
    // libusb must stop calling pollfdAdded() and pollfdRemoved() before the notifiers they manage
    // are deleted.
    libusb_set_pollfd_notifiers(m_pContext, nullptr, nullptr, nullptr);
    for (const QVector<QSocketNotifier *> &sNotifiers : qAsConst(m_sFdNotifiers))
        qDeleteAll(sNotifiers);
    m_sFdNotifiers.clear();
}

void LIBUSB_CALL LibusbDeviceNotifier::pollfdAdded(int fd, short events, void *userData)
{
    auto *pSelf = static_cast<LibusbDeviceNotifier *>(userData);
    // Clearing first keeps a descriptor announced twice from having double notifiers.
    pSelf->unwatchFd(fd);
    pSelf->watchFd(fd, events);
}

void LIBUSB_CALL LibusbDeviceNotifier::pollfdRemoved(int fd, void *userData)
{
    static_cast<LibusbDeviceNotifier *>(userData)->unwatchFd(fd);
}

void LibusbDeviceNotifier::handleLibusbEvents()
{
    if (!m_pContext)
        return;
    // With a zero timeout, pending events are handled and the call returns without waiting, so the
    // Qt event loop is not held up.
    timeval sNoWait{0, 0};
    libusb_handle_events_timeout_completed(m_pContext, &sNoWait, nullptr);
}

int LIBUSB_CALL LibusbDeviceNotifier::hotplugCallback(libusb_context *, libusb_device *dev,
                                                      libusb_hotplug_event event, void *userData)
{
    auto *pSelf = static_cast<LibusbDeviceNotifier *>(userData);
    if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED)
        pSelf->moduleArrived(readModule(dev));
    else if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT)
        pSelf->moduleRemoved(libusb_get_bus_number(dev), libusb_get_device_address(dev));
    return 0; // stay registered
}

void LibusbDeviceNotifier::pollBus()
{
    // Hotplug messages queue up in the context even when nobody listens; drain them.
    handleLibusbEvents();

    libusb_device **ppList = nullptr;
    const ssize_t nCount = libusb_get_device_list(m_pContext, &ppList);
    // A failed listing must end here: compared as an empty bus, it would report every known module
    // as removed.
    if (nCount < 0) {
        qDebug() << "LibusbDeviceNotifier::pollBus(): libusb_get_device_list ="
                 << libusb_error_name(static_cast<int>(nCount));
        return;
    }
    QMap<uint16_t, Module> sPresent;
    for (ssize_t i = 0; i < nCount; ++i) {
        libusb_device_descriptor sDesc;
        if (libusb_get_device_descriptor(ppList[i], &sDesc) != LIBUSB_SUCCESS ||
            sDesc.idVendor != kCameraVendorId || sDesc.idProduct != kCameraProductId)
            continue;
        const uint16_t nKey =
            moduleKey(libusb_get_bus_number(ppList[i]), libusb_get_device_address(ppList[i]));
        // A known module keeps its stored interface list, so its descriptors are read only when
        // its key first appears.
        sPresent.insert(nKey, m_sModules.contains(nKey) ? m_sModules.value(nKey) : readModule(ppList[i]));
    }
    // The 1 also drops the device references; a Module holds only plain values, so sPresent stays
    // valid.
    libusb_free_device_list(ppList, 1);

    // values() is a copy, so moduleRemoved() can erase from the map during the loop. Removals go
    // first: a module that moved from address 5 to 6 is reported as removed, then as arrived.
    for (const Module &sKnown : m_sModules.values())
        if (!sPresent.contains(moduleKey(sKnown.nBus, sKnown.nAddress)))
            moduleRemoved(sKnown.nBus, sKnown.nAddress);
    for (const Module &sNow : qAsConst(sPresent))
        moduleArrived(sNow);
}

LibusbDeviceNotifier::Module LibusbDeviceNotifier::readModule(libusb_device *dev)
{
    Module sModule;
    sModule.nBus = libusb_get_bus_number(dev);
    sModule.nAddress = libusb_get_device_address(dev);
    libusb_config_descriptor *pConfig = nullptr;
    // An unconfigured device has no active configuration, so the first one is tried. If that fails
    // too, the module is returned without interfaces: it is still remembered, but produces no
    // events.
    if (libusb_get_active_config_descriptor(dev, &pConfig) != LIBUSB_SUCCESS &&
        libusb_get_config_descriptor(dev, 0, &pConfig) != LIBUSB_SUCCESS) {
        qDebug() << "LibusbDeviceNotifier::readModule(): no configuration for" << sModule.nBus
                 << sModule.nAddress;
        return sModule;
    }
    sModule.bComposite = pConfig->bNumInterfaces > 1;
    for (int i = 0; i < pConfig->bNumInterfaces; ++i) {
        const libusb_interface &sInterface = pConfig->interface[i];
        if (sInterface.num_altsetting > 0 && sInterface.altsetting[0].bInterfaceClass == LIBUSB_CLASS_HID)
            sModule.sHidInterfaces.append(sInterface.altsetting[0].bInterfaceNumber);
    }
    libusb_free_config_descriptor(pConfig);
    // This gives one event per interface number, in ascending order, whatever order the
    // descriptors have.
    std::sort(sModule.sHidInterfaces.begin(), sModule.sHidInterfaces.end());
    sModule.sHidInterfaces.erase(std::unique(sModule.sHidInterfaces.begin(), sModule.sHidInterfaces.end()),
                                 sModule.sHidInterfaces.end());
    return sModule;
}

void LibusbDeviceNotifier::moduleArrived(const Module &sModule)
{
    const uint16_t nKey = moduleKey(sModule.nBus, sModule.nAddress);
    // pollBus() passes every present module each time, so this check is what keeps an arrival from
    // being reported again.
    if (m_sModules.contains(nKey))
        return; // already reported (or present at registration)
    m_sModules.insert(nKey, sModule);
    for (int nInterface : sModule.sHidInterfaces) {
        const QString sName = hidInterfaceName(kCameraVendorId, kCameraProductId, nInterface,
                                               sModule.bComposite, sModule.nBus, sModule.nAddress);
        qDebug() << "LibusbDeviceNotifier::moduleArrived():" << sName;
        deliver(DeviceChange::Arrival, sName);
    }
}

void LibusbDeviceNotifier::moduleRemoved(uint8_t nBus, uint8_t nAddress)
{
    const auto it = m_sModules.find(moduleKey(nBus, nAddress));
    if (it == m_sModules.end())
        return;
    // Copied because erase() destroys the entry. The stored interfaces give the same names as on
    // arrival, and the unplugged device need not be read.
    const Module sModule = it.value();
    m_sModules.erase(it);
    for (int nInterface : sModule.sHidInterfaces) {
        const QString sName = hidInterfaceName(kCameraVendorId, kCameraProductId, nInterface,
                                               sModule.bComposite, sModule.nBus, sModule.nAddress);
        qDebug() << "LibusbDeviceNotifier::moduleRemoved():" << sName;
        deliver(DeviceChange::RemoveComplete, sName);
    }
}

} // namespace platform
