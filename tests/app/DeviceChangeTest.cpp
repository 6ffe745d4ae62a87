/*
 * Checks how a device-change message turns into a reconnection, first for the interface name
 * filter alone and then through the main window with simulated modules. The window tests start
 * with one module, make the remembered count differ from the attached one or leave it equal, send
 * a message and run the event loop. Only then do they look at balloons, counts and the tray,
 * because the reaction arrives through posted events. The balloon shown at start is the baseline
 * in each of them.
 */
#include "SkyloFixture.h"
#include "app/DeviceChangeFilter.h"
#include "app/SkyloTray.h"
#include "foundation/ConfigFileRW.h"
#include "platform/shell/WindowMessageEntry.h"

#include <QAction>
#include <QCoreApplication>

namespace {

TEST(DeviceChangeFilterTest, KeepsOnlyTheModulesInterfaces)
{
    struct Case
    {
        const char *pName;
        bool bCamera;
    };
    // Each rejected row breaks one thing: interface number 00, no interface part, another product,
    // another vendor, and an empty name. The lower-case row passes, so letter case must not
    // matter, nor the instance text behind the interface number.
    const Case sCases[] = {
        {R"(\\?\HID#VID_16D0&PID_0F8C&MI_02#001&002&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})", true},
        {R"(\\?\HID#VID_16D0&PID_0F8C&MI_03#001&002&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})", true},
        {R"(\\?\hid#vid_16d0&pid_0f8c&mi_02#7&1a2b&0&0000#{4d1e55b2})", true},
        {R"(\\?\HID#VID_16D0&PID_0F8C&MI_00#001&002&0000#{4d1e55b2})", false},
        {R"(\\?\HID#VID_16D0&PID_0F8C#001&002&0000#{4d1e55b2})", false},
        {R"(\\?\HID#VID_16D0&PID_0F8D&MI_02#001&002&0000#{4d1e55b2})", false},
        {R"(\\?\HID#VID_046D&PID_0F8C&MI_02#001&002&0000#{4d1e55b2})", false},
        {"", false},
    };
    for (const Case &c : sCases)
        EXPECT_EQ(isCameraInterfaceName(QString::fromLatin1(c.pName)), c.bCamera) << c.pName;
    // The path the device-notification port makes for the module passes.
    EXPECT_TRUE(isCameraInterfaceName(platform::hidInterfaceName(0x16D0, 0x0F8C, 3, true, 1, 2)));
}

class DeviceChangeTest : public SkyloFixture
{
protected:
    // Lets the device-notification port's posted events arrive, and the messages that came
    // while a reconnection ran, which are handled once it has returned.
    static void deliverPosted()
    {
        // A handler may post further events, so one pass might not be enough. No pass waits for
        // time to go by.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(DeviceChangeTest, ChangedModuleCountReconnectsOnce)
{
    addModule("SIM-0001");
    Skylo &sWindow = start();
    ASSERT_EQ(storedModuleCount(), 1);
    ASSERT_EQ(balloons.m_sBalloons.size(), 1);

    // A second module: both of its interfaces announce it; the first reconnects, the second
    // finds the counts equal.
    addModule("SIM-0002");
    // The remembered count is still 1 while two modules are attached, so the first arrival finds 1
    // against 2. A total of two balloons below, not three, shows that the second arrival did not
    // reconnect again.
    notifier.fire(platform::DeviceChange::Arrival, cameraInterface(2));
    notifier.fire(platform::DeviceChange::Arrival, cameraInterface(3));
    deliverPosted();
    EXPECT_EQ(sWindow.getConfigData()->getNumOfCamDevice(), 2);
    EXPECT_EQ(storedModuleCount(), 2);
    ASSERT_EQ(balloons.m_sBalloons.size(), 2);
    EXPECT_EQ(balloons.m_sBalloons[1].eIcon, QSystemTrayIcon::Information);
    EXPECT_TRUE(sWindow.tray()->isVisible());
}

TEST_F(DeviceChangeTest, OtherDevicesAndEqualCountsChangeNothing)
{
    addModule("SIM-0001");
    Skylo &sWindow = start();
    // Taken after the start has finished its own exchange, so any growth later means the module
    // was addressed again.
    const int nReceived = modules[0]->received().size();

    struct Case
    {
        const char *pWhat;
        std::function<void()> fnSend;
    };
    platform::WindowMessageEntry &sEntry = platform::windowMessageEntry();
    platform::DeviceBroadcastInterface sOtherType;
    sOtherType.dbch_devicetype = 3; // a port, not a device interface
    // The name is one the filter accepts, which leaves the device type as the only reason to
    // ignore this message.
    sOtherType.dbcc_name = cameraInterface(2);
    const Case sCases[] = {
        {"same count", [&] { notifier.fire(platform::DeviceChange::RemoveComplete, cameraInterface(2)); }},
        {"other device",
         [&] { notifier.fire(platform::DeviceChange::Arrival, "\\\\?\\HID#VID_046D&PID_C52B&MI_02#1"); }},
        {"other event", [&] { sEntry.sendDeviceChange(0x0007, cameraInterface(2)); }},
        {"no broadcast",
         [&] {
             // The last value is the address of the broadcast structure; zero means there is none
             // to read.
             sEntry.send({platform::WM_DEVICECHANGE, platform::DBT_DEVICEARRIVAL, 0});
         }},
        {"other type",
         [&] {
             sEntry.send({platform::WM_DEVICECHANGE, platform::DBT_DEVICEARRIVAL,
                          reinterpret_cast<qintptr>(&sOtherType)});
         }},
    };
    // In the first row 1 stored equals 1 attached, so the count comparison must stop an otherwise
    // valid message. The other rows store 0 against 1, so only the message checks can stop them.
    for (const Case &c : sCases) {
        SCOPED_TRACE(c.pWhat);
        // A stored count that differs makes every message that passes the filter reconnect.
        sWindow.getConfigData()->setNumOfCamDevice(c.pWhat == std::string("same count") ? 1 : 0);
        c.fnSend();
        deliverPosted();
        EXPECT_EQ(balloons.m_sBalloons.size(), 1);
        EXPECT_EQ(modules[0]->received().size(), nReceived);
    }
}

TEST_F(DeviceChangeTest, ModuleThatNoLongerAnswersShowsTheDisconnectedState)
{
    camsim::CamSimModule &sModule = addModule("SIM-0001");
    Skylo &sWindow = start();
    ASSERT_EQ(sWindow.tray()->toolTip(), "Connection");
    // Silenced only after the start, so the first connection succeeds and the tooltip has a
    // connected state to change from.
    sModule.setSilent(true);
    // Without this difference the arrival would find equal counts and never try the silent module.
    sWindow.getConfigData()->setNumOfCamDevice(0);
    notifier.fire(platform::DeviceChange::Arrival, cameraInterface(2));
    deliverPosted();
    ASSERT_EQ(balloons.m_sBalloons.size(), 2);
    EXPECT_EQ(balloons.m_sBalloons[1].eIcon, QSystemTrayIcon::Critical);
    EXPECT_EQ(sWindow.tray()->toolTip(), "Disconnection");
    EXPECT_FALSE(sWindow.tray()->getAction(SkyloTray::eConfiguration)->isEnabled());
    EXPECT_EQ(storedModuleCount(), 0);
}

} // namespace
