/*
 * Keeps the list of windows that want device changes and hands each change to them as a posted
 * event. The first registration starts the subclass's monitor, and the loss of the last one, by
 * unregistering or by destruction of the recipient, stops it. deliver() may run on another thread,
 * so m_sMutex guards the list, but it is released before the monitor is started or stopped.
 */
#include "platform/notify/DeviceNotifier.h"

#include "platform/notify/LibusbDeviceNotifier.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QPointer>

#include <algorithm>

namespace platform {

DeviceChangeEvent::DeviceChangeEvent(DeviceChange eChange, const QString &sInterfaceName)
    : QEvent(eventType()), m_eChange(eChange), m_sInterfaceName(sInterfaceName)
{
}

QEvent::Type DeviceChangeEvent::eventType()
{
    // Registered once, at the first call; the static keeps the type the same for every event and
    // every comparison.
    static const QEvent::Type eType = static_cast<QEvent::Type>(QEvent::registerEventType());
    return eType;
}

QString hidInterfaceName(uint16_t nVendorId, uint16_t nProductId, int nInterface, bool bComposite,
                         uint8_t nBus, uint8_t nAddress)
{
    QString sName = QStringLiteral("\\\\?\\HID#VID_%1&PID_%2")
                        .arg(nVendorId, 4, 16, QLatin1Char('0'))
                        .arg(nProductId, 4, 16, QLatin1Char('0'))
                        .toUpper();
    // The interface number is written as two hex digits: 10 gives &MI_0A.
    if (bComposite)
        sName += QStringLiteral("&MI_%1").arg(nInterface, 2, 16, QLatin1Char('0')).toUpper();
    // Appended after the upper-casing, so the GUID keeps its lower-case letters. Bus and address
    // are decimal: address 18 gives 018, not 012.
    sName += QStringLiteral("#%1&%2&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}")
                 .arg(nBus, 3, 10, QLatin1Char('0'))
                 .arg(nAddress, 3, 10, QLatin1Char('0'));
    return sName;
}

DeviceNotifier::DeviceNotifier(QObject *parent) : QObject(parent)
{
}

DeviceNotifier::~DeviceNotifier() = default;

DeviceNotifyHandle DeviceNotifier::registerDeviceNotification(QObject *pRecipient)
{
    if (!pRecipient)
        return 0;
    bool bFirst;
    {
        QMutexLocker lock(&m_sMutex);
        bFirst = m_sRegistrations.isEmpty();
    }
    // Called without the lock: startup can lead to deliver(), and m_sMutex is not recursive, so
    // holding it would deadlock. On failure nothing has been listed yet, so there is nothing to
    // undo.
    if (bFirst && !startMonitoring()) {
        qDebug() << "DeviceNotifier::registerDeviceNotification(): no device notifications";
        return 0;
    }
    DeviceNotifyHandle hNotify;
    {
        QMutexLocker lock(&m_sMutex);
        hNotify = m_hNext++;
        m_sRegistrations.append({hNotify, pRecipient});
    }
    // A window that goes away takes its registration with it, as its handle would.
    connect(pRecipient, &QObject::destroyed, this, &DeviceNotifier::dropRecipient, Qt::UniqueConnection);
    return hNotify;
}

bool DeviceNotifier::unregisterDeviceNotification(DeviceNotifyHandle hNotify)
{
    bool bLast;
    {
        QMutexLocker lock(&m_sMutex);
        auto it = std::find_if(m_sRegistrations.begin(), m_sRegistrations.end(),
                               [hNotify](const Registration &r) { return r.hNotify == hNotify; });
        if (hNotify == 0 || it == m_sRegistrations.end())
            return false;
        m_sRegistrations.erase(it);
        bLast = m_sRegistrations.isEmpty();
    }
    if (bLast)
        stopMonitoring();
    return true;
}

void DeviceNotifier::dropRecipient(QObject *pRecipient)
{
    bool bLast;
    {
        QMutexLocker lock(&m_sMutex);
        const int nBefore = m_sRegistrations.size();
        // Removes each registration of this recipient, which may hold several; the pointer is only
        // compared, as the object is already being destroyed.
        m_sRegistrations.erase(
            std::remove_if(m_sRegistrations.begin(), m_sRegistrations.end(),
                           [pRecipient](const Registration &r) { return r.pRecipient == pRecipient; }),
            m_sRegistrations.end());
        // The destroyed connection outlives unregisterDeviceNotification(), so a recipient may go
        // after its registrations have; nBefore keeps an already empty list from stopping the
        // monitor a second time.
        bLast = nBefore > 0 && m_sRegistrations.isEmpty();
    }
    if (bLast)
        stopMonitoring();
}

void DeviceNotifier::deliver(DeviceChange eChange, const QString &sInterfaceName)
{
    // Posted, never sent: the recipient reconnects devices in its handler, which must not
    // run inside the monitor's own callback.
    QMutexLocker lock(&m_sMutex);
    // postEvent() takes ownership and deletes the event after delivery, so each recipient gets its
    // own.
    for (const Registration &r : qAsConst(m_sRegistrations))
        QCoreApplication::postEvent(r.pRecipient, new DeviceChangeEvent(eChange, sInterfaceName));
}

namespace {

// Made again should the application that owned the previous one be gone.
DeviceNotifier *defaultNotifier()
{
    static QPointer<DeviceNotifier> s_psNotifier;
    if (!s_psNotifier)
        s_psNotifier = new LibusbDeviceNotifier(LibusbDeviceNotifier::Backend::Auto,
                                                LibusbDeviceNotifier::kDefaultPollIntervalMs,
                                                QCoreApplication::instance());
    return s_psNotifier;
}

} // namespace

Service<DeviceNotifier> deviceNotifier{&defaultNotifier};

} // namespace platform
