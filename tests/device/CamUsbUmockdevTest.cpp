// The libusb path end to end: discovery, claiming, bulk writes and interrupt reads of the real
// libusb against simulated modules in a umockdev testbed (run under umockdev-wrapper).
#include "CamSimUmockdev.h"
#include "FakeTime.h"
#include "device/CamDevCtrl.h"
#include "foundation/ConfigFileRW.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QSignalSpy>

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using camsim::CamSimModule;

// Fixture that drives a real CamDevCtrl against modules in the testbed. Members are destroyed in
// reverse order of declaration, so link goes before the testbed and before config, whose address
// it is given.
class CamUsbUmockdevTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!camsim::CamSimUmockdev::available())
            GTEST_SKIP() << "needs umockdev-wrapper";
    }

    void addModules(std::initializer_list<CamSimModule *> modules)
    {
        for (CamSimModule *m : modules)
            testbed.addModule(m);
    }

    CamDevCtrl &open()
    {
        link = std::make_unique<CamDevCtrl>(&config);
        // Connected before openDevices(), so a version announced while opening still reaches
        // config. The signal carries version then index, while setDeviceVersion() takes index then
        // version.
        QObject::connect(link.get(), &CamDevCtrl::sigSetFWVersion,
                         [this](const QString &v, int n) { config.setDeviceVersion(n, v); });
        link->GetNumberOfCameraDevices();
        link->UpdateCameraInfo();
        link->openDevices();
        return *link;
    }

    // A tracking module keeps reporting, so a read never has to run into its time-out.
    void keepTalking(CamSimModule &m, const std::function<void()> &during)
    {
        // The flag is atomic because the talker thread polls it while this thread sets it. The
        // join comes before the return, since the thread uses m and done by reference.
        std::atomic<bool> done{false};
        std::thread talker([&] {
            while (!done.load()) {
                m.pushPacket(kEpIn, CamSimModule::makePacket(DAT_TC_DUAL_MODE, 0));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        during();
        done.store(true);
        talker.join();
    }

    // The clock is declared ahead of the sleeper, which takes its address on construction.
    testsupport::FakeClock clock;
    testsupport::FakeSleeper sleeper{&clock};
    ConfigFileRW config;
    camsim::CamSimUmockdev testbed;
    std::unique_ptr<CamDevCtrl> link;
};

TEST_F(CamUsbUmockdevTest, ThreeModulesOneUnclaimable)
{
    CamSimModule a("SER-A"), b("SER-B"), c("SER-C");
    b.setClaimFailure(3, -6); // the middle one, whichever way libusb lists them
    addModules({&a, &b, &c});
    link = std::make_unique<CamDevCtrl>(&config);
    EXPECT_EQ(link->GetNumberOfCameraDevices(), 3);
    // All three modules are found, but the one that refuses its claim is not counted as usable.
    EXPECT_EQ(link->getNumDevice(), 2);
    EXPECT_EQ(link->UpdateCameraInfo(), 2);
    // A set, because the order in which libusb lists the modules is not fixed.
    const QSet<QByteArray> serials{link->getDeviceSerial(0), link->getDeviceSerial(1)};
    EXPECT_EQ(serials, (QSet<QByteArray>{"SER-A", "SER-C"}));
    // A claim can arrive as either request, so both are counted: A and C make two each and B two,
    // the second one refused, which gives 6.
    const int claims =
        testbed.requestCount(USBDEVFS_CLAIMINTERFACE) + testbed.requestCount(USBDEVFS_DISCONNECT_CLAIM);
    EXPECT_EQ(claims, 6); // A's and C's two, B's 2 and its refused 3
    link.reset();
}

TEST_F(CamUsbUmockdevTest, CommandModeReplyWaitsAndMaskOverLibusb)
{
    CamSimModule a("SER-A");
    a.setVersion(51, 14);
    tEEPROM e;
    e.window_width = 1920;
    e.window_height = 1080;
    a.setEeprom(e);
    // Puts a stray acknowledgement ahead of a reply, so the version and EEPROM checks pass only if
    // the controller does not take it for the answer.
    a.setUnsolicitedBeforeReply({CamSimModule::makePacket(RES_ACK, 0)});
    addModules({&a});
    link = std::make_unique<CamDevCtrl>(&config);
    QObject::connect(link.get(), &CamDevCtrl::sigSetFWVersion,
                     [this](const QString &v, int n) { config.setDeviceVersion(n, v); });
    // The spy has to exist before the device is opened, or the one mask signal would be missed.
    QSignalSpy masks(link.get(), &CamDevCtrl::sigReceiveMask);
    EXPECT_EQ(link->UpdateCameraInfo(), 1);
    EXPECT_TRUE(link->openDevices());
    EXPECT_EQ(config.getDeviceVersion(0), "51.14");
    ASSERT_EQ(masks.size(), 1);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(link->cameraMask()), kCameraMaskSize), a.mask());
    EXPECT_TRUE(link->send_get_eeprom(0));
    EXPECT_TRUE(link->isEepromValid(0));
    QByteArray mask(kCameraMaskSize, 0x5A);
    link->send_mask(reinterpret_cast<const unsigned char *>(mask.constData()), mask.size());
    EXPECT_EQ(a.receivedMask(), mask);
    // Destroying the controller must hand the module back in transfer mode 0 and tracking, so both
    // are checked after the reset.
    link.reset();
    EXPECT_EQ(a.transferMode(), 0);
    EXPECT_TRUE(a.tracking());
}

TEST_F(CamUsbUmockdevTest, LossyImageThroughTheReceiveLoop)
{
    CamSimModule a("SER-A");
    // Packets 30 and 31 are neighbours and 500 stands alone; 31 is also set to drop on a resend,
    // so a single repair round is not enough.
    a.dropImagePackets({30, 31, 500});
    a.dropOnResend(31, 1);
    addModules({&a});
    open();
    QByteArray got;
    // With link as the context object, a signal emitted on another thread is queued to link's
    // thread and runs inside processEvents() below.
    QObject::connect(link.get(), &CamDevCtrl::sigACNewFrame, link.get(),
                     [&](const QByteArray &f, int) { got = f; });
    link->StartRecvThread(false, 0);
    link->send_ac_sendimg(101, 0, 0);
    QElapsedTimer guard;
    guard.start();
    // The 60 second limit turns a frame that does not arrive into a failed comparison instead of a
    // hang.
    while (got.isEmpty() && guard.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The receive loop may be inside a read when it is told to stop; incoming packets let that
    // read return.
    keepTalking(a, [&] { link->StopRecvThread(); });
    EXPECT_EQ(got, a.calibImage(101));
    EXPECT_EQ(a.count(CMD_AC_SENDIMG), 81);
    EXPECT_EQ(a.count(CMD_AC_SENDIMG_PART), 3);
    link.reset();
}
