// Discovery, opening, the reply waits and closing.
#include "CamDevFixture.h"

#include <QSignalSpy>

using camsim::CamSimModule;

class CamDiscoveryTest : public CamDevFixture
{
};

// Counting and opening have different limits: three modules are counted, but slots exist for two,
// so SER-C is left without a claimed interface.
TEST_F(CamDiscoveryTest, ThreeModulesCountedFirstTwoOpened)
{
    // Stands on the bus ahead of the modules and must neither be counted nor take slot 0.
    bus.addForeignDevice(0x1234, 0x0001);
    addModule("SER-A");
    addModule("SER-B");
    CamSimModule &c = addModule("SER-C");
    createLink();
    EXPECT_EQ(link->GetNumberOfCameraDevices(), 3);
    EXPECT_EQ(link->getNumDevice(), 2);
    EXPECT_EQ(link->UpdateCameraInfo(), 2);
    EXPECT_STREQ(link->getDeviceSerial(0), "SER-A");
    EXPECT_STREQ(link->getDeviceSerial(1), "SER-B");
    EXPECT_EQ(bus.openHandles(), 2);
    EXPECT_TRUE(bus.claimedInterfaces(&c).isEmpty());
    EXPECT_EQ(bus.claimedInterfaces(modules[0].get()), (QVector<int>{2, 3}));
    EXPECT_TRUE(bus.autoDetachSet(modules[0].get()));
}

// Slots are filled by modules that could be claimed, not by position on the bus: when SER-A fails,
// SER-B gets slot 0 and slot 1 stays empty. The log shows that a failed attempt is undone at once,
// within UpdateCameraInfo().
TEST_F(CamDiscoveryTest, ModuleThatCannotBeClaimedIsClosedAndTheNextTakesItsSlot)
{
    struct Case
    {
        int failingInterface;
        QStringList log; // of the module that fails
    };
    const Case cases[] = {
        {2, {"claim 2 failed", "close"}},
        // What was claimed is given back before the handle goes.
        {3, {"claim 2", "claim 3 failed", "release 2", "close"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failingInterface);
        camsim::CamSimBus localBus; // a fresh bus per case
        camsim::CamSimModule a("SER-A"), b("SER-B");
        a.setClaimFailure(c.failingInterface, platform::kUsbErrorBusy);
        localBus.addModule(&a);
        localBus.addModule(&b);
        {
            // The inner block destroys the controller while bus and modules still exist, so that
            // its closing can be read from their logs.
            CamDevCtrl ctrl(&config);
            EXPECT_EQ(ctrl.UpdateCameraInfo(), 1);
            EXPECT_STREQ(ctrl.getDeviceSerial(0), "SER-B");
            EXPECT_EQ(ctrl.getDeviceSerial(1), nullptr);
            EXPECT_EQ(localBus.openHandles(), 1);
            EXPECT_EQ(localBus.interfaceLog(&a), c.log);
            EXPECT_EQ(localBus.claimedInterfaces(&b), (QVector<int>{2, 3}));
        }
        EXPECT_EQ(localBus.openHandles(), 0);
        // Unchanged since the failed claim: the destructor must not release or close this module a
        // second time.
        EXPECT_EQ(localBus.interfaceLog(&a), c.log);
        EXPECT_EQ(localBus.interfaceLog(&b),
                  (QStringList{"claim 2", "claim 3", "release 2", "release 3", "close"}));
    }
}

TEST_F(CamDiscoveryTest, FailedEnumerationDescriptorOrOpenCountsNothing)
{
    addModule("SER-A");
    addModule("SER-B");
    // The two failures show at different stages. Module 0 has no readable descriptor and drops out
    // of the count, which gives 1. Module 1 is counted, but its open fails, so no module is left
    // for UpdateCameraInfo().
    bus.setDescriptorFailure(0, platform::kUsbErrorIo);
    bus.setOpenFailure(1, platform::kUsbErrorAccess);
    createLink();
    EXPECT_EQ(link->GetNumberOfCameraDevices(), 1);
    EXPECT_EQ(link->UpdateCameraInfo(), 0);
    bus.setEnumerationFailure(platform::kUsbErrorNoMem);
    EXPECT_EQ(link->GetNumberOfCameraDevices(), 0);
    EXPECT_EQ(link->UpdateCameraInfo(), 0);
}

TEST_F(CamDiscoveryTest, OpenAsksVersionAndOptionWithPauses)
{
    CamSimModule &m = addModule("SER-A");
    m.setVersion(51, 12);
    createLink();
    link->UpdateCameraInfo();
    // Discards pauses made up to here, so that the list below belongs to openDevices() alone.
    sleeper.clear();
    QSignalSpy versions(link.get(), &CamDevCtrl::sigSetFWVersion);
    EXPECT_TRUE(link->openDevices());
    // Tracking is stopped before the first question is asked. The three commands go with the three
    // pauses of 200 ms checked below.
    EXPECT_EQ(m.receivedCodes(), (QVector<uint32_t>{CMD_STOP_TRACKING, CMD_SENDVERSION, CMD_SEND_OPTION}));
    ASSERT_EQ(versions.size(), 1);
    EXPECT_EQ(versions[0][0].toString(), "51.12");
    // The version gets here through the connection made in createLink(), which stores the signal's
    // value in the configuration.
    EXPECT_EQ(config.getDeviceVersion(0), "51.12");
    EXPECT_EQ(sleeper.pauses(), (QVector<int>{200, 200, 200}));
}

TEST_F(CamDiscoveryTest, ReplyAfterOtherPacketsIsFound)
{
    CamSimModule &m = addModule("SER-A");
    QVector<QByteArray> touches(10, CamSimModule::makePacket(DAT_TC_DUAL_MODE, 6, QByteArray(6, 1)));
    m.setUnsolicitedBeforeReply(touches);
    open();
    EXPECT_EQ(config.getDeviceVersion(0), "51.10");
    // A leftover packet would be met by the next reply wait.
    EXPECT_FALSE(m.hasIn(kEpIn)); // every packet met on the way was consumed
}

// A reply wait has two bounds. A silent module ends it after 1000 ms of fake time; a module that
// keeps sending other packets ends it after sixty of them, with no time passed. With fifty-nine in
// front, the reply is the sixtieth packet and is still accepted.
TEST_F(CamDiscoveryTest, ReplyWaitsEndFalseWithoutTheReply)
{
    struct Case
    {
        const char *name;
        int unsolicited; // packets before the reply; -1: silent module
        bool expected;
        int64_t elapsedMs; // fake time the wait took
    };
    const Case cases[] = {
        {"silent", -1, false, 1000},
        {"sixty others first", 60, false, 0},
        {"fifty-nine others first", 59, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        camsim::CamSimBus localBus;
        camsim::CamSimModule m("SER-A");
        localBus.addModule(&m);
        CamDevCtrl ctrl(&config);
        ctrl.UpdateCameraInfo();
        // Opening comes before the module is disturbed, because it needs replies itself and would
        // otherwise fail or use up packets and time.
        ctrl.openDevices();
        if (c.unsolicited < 0)
            m.setSilent(true);
        else
            m.setUnsolicitedBeforeReply(
                QVector<QByteArray>(c.unsolicited, CamSimModule::makePacket(RES_ACK, 0)));
        // The clock is fake, so the elapsed time can be compared exactly.
        const int64_t before = clock.nowMs();
        EXPECT_EQ(ctrl.send_get_eeprom(0), c.expected);
        EXPECT_EQ(clock.nowMs() - before, c.elapsedMs);
        // The controller sends closing commands when it is destroyed at the end of the loop body,
        // so the module is put back to normal first.
        m.setSilent(false);
        m.setUnsolicitedBeforeReply({});
        drainIn(m); // what the wait left behind
    }
}

// A module that gives no version is asked three times, then openDevices() gives up as a whole:
// SER-B would answer but is never asked.
TEST_F(CamDiscoveryTest, SilentModuleFailsTheVersionCheckThreeTimes)
{
    CamSimModule &a = addModule("SER-A");
    CamSimModule &b = addModule("SER-B");
    a.setSilent(true);
    createLink();
    link->UpdateCameraInfo();
    EXPECT_FALSE(link->openDevices());
    EXPECT_EQ(a.count(CMD_SENDVERSION), 3);
    EXPECT_EQ(b.received().size(), 0); // later modules are skipped
}

TEST_F(CamDiscoveryTest, EepromMarksCalibratedAndReopeningForgetsIt)
{
    CamSimModule &m = addModule("SER-A");
    open();
    struct Case
    {
        int w, h;
        bool calibrated;
    };
    // Both sides must be above zero, and 1x1 is enough. The order matters too: 1920x0 follows a
    // valid size, so a later read has to take the flag back, and the last case leaves it set for
    // the reopen below.
    for (const Case &c :
         {Case{0, 1080, false}, Case{1, 1, true}, Case{1920, 0, false}, Case{1920, 1080, true}}) {
        tEEPROM e;
        e.window_width = static_cast<int16_t>(c.w);
        e.window_height = static_cast<int16_t>(c.h);
        m.setEeprom(e);
        EXPECT_TRUE(link->send_get_eeprom(0));
        EXPECT_EQ(link->isEepromValid(0), c.calibrated) << c.w << "x" << c.h;
    }
    // The module goes quiet: a reopen must not keep the old flag or serial.
    m.setSilent(true);
    m.setSerial("");
    // Still 1, since silence does not keep a module from being opened; it shows when a reply is
    // awaited.
    EXPECT_EQ(link->UpdateCameraInfo(), 1);
    link->openDevices();
    EXPECT_FALSE(link->send_get_eeprom(0));
    EXPECT_FALSE(link->isEepromValid(0));
    EXPECT_STREQ(link->getDeviceSerial(0), "");
}

// Both conditions are needed: revision 13 fails with one module, and revision 14 is not enough
// with two.
TEST_F(CamDiscoveryTest, MaskIsReadAtOpenOnlyForOneModuleFromRevision14)
{
    struct Case
    {
        int modules;
        int minor;
        bool read;
    };
    for (const Case &c : {Case{1, 14, true}, Case{1, 13, false}, Case{2, 14, false}}) {
        SCOPED_TRACE(testing::Message() << c.modules << " modules, minor " << c.minor);
        camsim::CamSimBus localBus;
        camsim::CamSimModule a("A"), b("B");
        a.setVersion(51, c.minor);
        b.setVersion(51, c.minor);
        localBus.addModule(&a);
        if (c.modules == 2)
            localBus.addModule(&b);
        ConfigFileRW cfg;
        CamDevCtrl ctrl(&cfg);
        // This controller is not the fixture's link, so the version has to be connected to its own
        // configuration here.
        QObject::connect(&ctrl, &CamDevCtrl::sigSetFWVersion,
                         [&cfg](const QString &v, int n) { cfg.setDeviceVersion(n, v); });
        QSignalSpy masks(&ctrl, &CamDevCtrl::sigReceiveMask);
        ctrl.UpdateCameraInfo();
        EXPECT_TRUE(ctrl.openDevices());
        // The mask is fetched in 58 requests but reported by one signal, once it is complete.
        EXPECT_EQ(a.count(CMD_GET_MASK), c.read ? 58 : 0);
        ASSERT_EQ(masks.size(), c.read ? 1 : 0);
        if (c.read) {
            EXPECT_EQ(ctrl.getMaskLen(), kCameraMaskSize);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(ctrl.cameraMask()), kCameraMaskSize),
                      a.mask());
        }
    }
}

TEST_F(CamDiscoveryTest, SerialAndCloseOutOfRange)
{
    CamSimModule &m = addModule("SER-A");
    open();
    EXPECT_EQ(link->getDeviceSerial(1), nullptr);
    EXPECT_EQ(link->getDeviceSerial(-1), nullptr);
    EXPECT_FALSE(link->Close(2));
    m.clearReceived();
    sleeper.clear();
    EXPECT_TRUE(link->Close(0));
    // Closing puts the transfer mode back and then restarts tracking, with a pause for each of the
    // two commands, before the interfaces are released.
    EXPECT_EQ(m.receivedCodes(), (QVector<uint32_t>{CMD_SET_TRANSFER_MODE, CMD_START_TRACKING}));
    EXPECT_EQ(sleeper.pauses(), (QVector<int>{200, 200}));
    EXPECT_EQ(bus.openHandles(), 0);
    // The first two entries are the claims made at opening.
    EXPECT_EQ(bus.interfaceLog(&m).mid(2), (QStringList{"release 2", "release 3", "close"}));
    EXPECT_FALSE(link->send_tracking(true, 0)); // no active handle any more
}

TEST_F(CamDiscoveryTest, DestructorRestoresTransferModeAndTracking)
{
    CamSimModule &a = addModule("A");
    CamSimModule &b = addModule("B");
    open();
    a.clearReceived();
    b.clearReceived();
    // Destroyed inside the test rather than by the fixture, so that both modules can still be
    // examined. The destructor sends each open module the same two commands as Close().
    link.reset();
    for (CamSimModule *m : {&a, &b}) {
        EXPECT_EQ(m->receivedCodes(), (QVector<uint32_t>{CMD_SET_TRANSFER_MODE, CMD_START_TRACKING}));
        EXPECT_EQ(m->transferMode(), 0);
    }
    EXPECT_EQ(bus.openHandles(), 0);
}
