/*
 * Checks the naming of HID interfaces and the delivery of device changes, using a notifier whose
 * changes are fired by hand. Windows register and get a handle; a fired change is posted to each
 * registered window and handled only when the posted events of its thread are sent. EventRecorder
 * keeps what arrives and on which thread, so the tests can compare order and thread.
 */
#include "EventRecorder.h"

#include "FakeDeviceNotifier.h"

#include <gtest/gtest.h>

#include <QThread>

using platform::DeviceChange;
using platform::FakeDeviceNotifier;

namespace {

TEST(HidInterfaceNameTest, NamesInterfacesAsWindowsDoes)
{
    // The interface number is written as two hex digits (10 gives 0A), while bus and address are
    // three decimal digits (117 stays 117, 9 gives 009). A device that is not composite has no MI
    // part at all.
    struct Case
    {
        uint16_t nVendor, nProduct;
        int nInterface;
        bool bComposite;
        uint8_t nBus, nAddress;
        const char *pszName;
    } const sCases[] = {
        {0x16d0, 0x0f8c, 2, true, 1, 2,
         R"(\\?\HID#VID_16D0&PID_0F8C&MI_02#001&002&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})"},
        {0x16d0, 0x0f8c, 3, true, 3, 117,
         R"(\\?\HID#VID_16D0&PID_0F8C&MI_03#003&117&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})"},
        {0x16d0, 0x0f8c, 10, true, 255, 255,
         R"(\\?\HID#VID_16D0&PID_0F8C&MI_0A#255&255&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})"},
        {0x046d, 0xc077, 0, false, 1, 9,
         R"(\\?\HID#VID_046D&PID_C077#001&009&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})"},
    };
    for (const Case &c : sCases)
        EXPECT_EQ(
            platform::hidInterfaceName(c.nVendor, c.nProduct, c.nInterface, c.bComposite, c.nBus, c.nAddress),
            c.pszName);
}

TEST(DeviceNotifierTest, DeliversToEachRegisteredWindowOnTheGuiThreadInOrder)
{
    FakeDeviceNotifier sNotifier;
    EventRecorder sFirst, sSecond, sLeft;
    const auto hFirst = sNotifier.registerDeviceNotification(&sFirst);
    const auto hSecond = sNotifier.registerDeviceNotification(&sSecond);
    const auto hLeft = sNotifier.registerDeviceNotification(&sLeft);
    EXPECT_NE(hFirst, 0u);
    EXPECT_NE(hFirst, hSecond);
    // A handle works once: the second try is refused, as is 0, the value that stands for a failed
    // registration.
    EXPECT_TRUE(sNotifier.unregisterDeviceNotification(hLeft));
    EXPECT_FALSE(sNotifier.unregisterDeviceNotification(hLeft));
    EXPECT_FALSE(sNotifier.unregisterDeviceNotification(0));

    sNotifier.fire(DeviceChange::Arrival, "a");
    // Fired from another thread, still handled on the window's.
    QThread *pThread = QThread::create([&] { sNotifier.fire(DeviceChange::RemoveComplete, "b"); });
    pThread->start();
    // Waiting here makes sure "b" is queued behind "a" before anything is delivered, so the order
    // is fixed.
    pThread->wait();
    delete pThread;
    EXPECT_TRUE(sFirst.m_sEntries.isEmpty()); // posted, not sent
    QCoreApplication::sendPostedEvents();

    for (const EventRecorder *p : {&sFirst, &sSecond}) {
        EXPECT_EQ(p->names(), QStringList({"+a", "-b"}));
        for (const EventRecorder::Entry &e : p->m_sEntries)
            EXPECT_EQ(e.pThread, QThread::currentThread());
    }
    EXPECT_TRUE(sLeft.m_sEntries.isEmpty());
}

TEST(DeviceNotifierTest, MonitorsOnlyWhileSomeoneListens)
{
    FakeDeviceNotifier sNotifier;
    EXPECT_EQ(sNotifier.registerDeviceNotification(nullptr), 0u);
    EXPECT_FALSE(sNotifier.isMonitoring());

    // On the heap so that it can be destroyed in the middle of the test, with an event still
    // queued for it.
    auto *psWindow = new EventRecorder;
    const auto hNotify = sNotifier.registerDeviceNotification(psWindow);
    EXPECT_TRUE(sNotifier.isMonitoring());
    sNotifier.fire(DeviceChange::Arrival, "pending");
    delete psWindow; // takes its registration and its pending event with it
    EXPECT_FALSE(sNotifier.isMonitoring());
    EXPECT_FALSE(sNotifier.unregisterDeviceNotification(hNotify));
    // Flushes the queue: an event left behind for the deleted window would be delivered here.
    QCoreApplication::sendPostedEvents();

    // A registration that fails gives 0 and leaves the window unknown, so the later change never
    // reaches it.
    sNotifier.setRegistrationFails(true);
    EventRecorder sWindow;
    EXPECT_EQ(sNotifier.registerDeviceNotification(&sWindow), 0u);
    sNotifier.fire(DeviceChange::Arrival, "lost");
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(sWindow.m_sEntries.isEmpty());
}

TEST(DeviceNotifierTest, InstalledNotifierIsTheOneInForce)
{
    FakeDeviceNotifier sFake;
    {
        const auto sInstall = platform::deviceNotifier.install(&sFake);
        EXPECT_EQ(&platform::deviceNotifier(), &sFake);
    }
    EXPECT_NE(&platform::deviceNotifier(), &sFake);
    // Without an install each call must give the same object, or registrations would be spread
    // over several notifiers.
    EXPECT_EQ(&platform::deviceNotifier(), &platform::deviceNotifier());
}

} // namespace
