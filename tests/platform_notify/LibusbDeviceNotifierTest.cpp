/*
 * Runs the libusb notifier against simulated USB devices, once per backend. Each test creates a
 * notifier, registers a window and then plugs or pulls devices in the testbed; the window's event
 * loop runs until the expected number of changes is in. The tests are skipped when the process
 * does not run under the umockdev wrapper.
 */
#include "EventRecorder.h"
#include "UsbTestbed.h"

#include "platform/notify/LibusbDeviceNotifier.h"

#include <gtest/gtest.h>

#include <memory>

using platform::DeviceChange;
using platform::LibusbDeviceNotifier;

namespace {

// The USB class code for HID; interfaces with another class are not reported.
constexpr uint8_t kHid = 3;
constexpr uint8_t kVendor = 0xff;

UsbTestbed::Device module(uint8_t nAddress)
{
    // Interfaces 2 and 3 are the HID ones, so one plug or pull gives exactly two events.
    return {1, nAddress, 0x16d0, 0x0f8c, {kVendor, kVendor, kHid, kHid}};
}

QString name(uint8_t nAddress, int nInterface)
{
    // Bus 1 is fixed and the zero before the interface fits a single digit only. Address 4 is
    // padded to 004.
    return QString("\\\\?\\HID#VID_16D0&PID_0F8C&MI_0%1#001&%2&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}")
        .arg(nInterface)
        .arg(nAddress, 3, 10, QChar('0'));
}

struct BackendCase
{
    const char *pszName;
    LibusbDeviceNotifier::Backend eBackend;
    bool bPolling;
};

class LibusbDeviceNotifierTest : public ::testing::TestWithParam<BackendCase>
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp() also skips the test body, so no test meets a null testbed.
        if (!UsbTestbed::available())
            GTEST_SKIP() << "needs umockdev-wrapper";
        m_psTestbed = std::make_unique<UsbTestbed>();
    }

    // A short poll interval keeps the polling case within the event loop's small steps.
    std::unique_ptr<LibusbDeviceNotifier> makeNotifier() const
    {
        return std::make_unique<LibusbDeviceNotifier>(GetParam().eBackend, 10);
    }

    // Notifiers are locals of the test bodies and therefore end before the testbed they watch.
    std::unique_ptr<UsbTestbed> m_psTestbed;
};

TEST_P(LibusbDeviceNotifierTest, ReportsEachHidInterfaceOfModulesThatComeAndGo)
{
    // Added before the notifier exists, so that it counts as already present.
    const QString sPresent = m_psTestbed->add(module(2));
    auto psNotifier = makeNotifier();
    EventRecorder sWindow;
    ASSERT_NE(psNotifier->registerDeviceNotification(&sWindow), 0u);
    EXPECT_EQ(psNotifier->isPolling(), GetParam().bPolling);

    // A module present at registration is not reported; another vendor's device never is.
    m_psTestbed->plug({1, 3, 0x046d, 0xc077, {kHid}});
    const QString sPlugged = m_psTestbed->plug(module(4));
    // The other vendor's device was plugged first; had it been reported, it would show up among
    // these two.
    ASSERT_TRUE(sWindow.waitFor(2));
    EXPECT_EQ(sWindow.names(), QStringList({"+" + name(4, 2), "+" + name(4, 3)}));

    // Removal names the interfaces the module had, after it is gone.
    m_psTestbed->pull(sPresent);
    // Both removals are awaited before the next pull, which keeps the order of the names fixed.
    ASSERT_TRUE(sWindow.waitFor(4));
    m_psTestbed->pull(sPlugged);
    ASSERT_TRUE(sWindow.waitFor(6));
    EXPECT_EQ(sWindow.names().mid(2),
              QStringList({"-" + name(2, 2), "-" + name(2, 3), "-" + name(4, 2), "-" + name(4, 3)}));
    for (const EventRecorder::Entry &e : sWindow.m_sEntries)
        EXPECT_EQ(e.pThread, QThread::currentThread());
}

TEST_P(LibusbDeviceNotifierTest, MonitorsAgainAfterTheLastRegistrationWentAway)
{
    auto psNotifier = makeNotifier();
    {
        EventRecorder sGone;
        // Ends the only registration at once, so the next one has to start monitoring anew.
        ASSERT_TRUE(psNotifier->unregisterDeviceNotification(psNotifier->registerDeviceNotification(&sGone)));
        psNotifier->registerDeviceNotification(&sGone); // dropped with the object
    }
    EventRecorder sWindow;
    ASSERT_NE(psNotifier->registerDeviceNotification(&sWindow), 0u);
    m_psTestbed->plug(module(5));
    ASSERT_TRUE(sWindow.waitFor(2));
    EXPECT_EQ(sWindow.names(), QStringList({"+" + name(5, 2), "+" + name(5, 3)}));
}

// Auto is expected to work without polling here. The case name becomes part of the test name, so
// it has to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Backends, LibusbDeviceNotifierTest,
                         ::testing::Values(BackendCase{"Hotplug", LibusbDeviceNotifier::Backend::Auto, false},
                                           BackendCase{"Polling", LibusbDeviceNotifier::Backend::Polling,
                                                       true}),
                         [](const ::testing::TestParamInfo<BackendCase> &i) { return i.param.pszName; });

} // namespace
