/*
 * Takes the driver through loading, device add and removal inside the simulated framework.
 * Successful adds are checked by looking at the queues and the device context they leave. For
 * failures, a framework call is armed to return an error, and the add must pass that status on and
 * leave no device behind.
 */
#include "DriverFixture.h"

using wdfsim::Call;

TEST_F(DriverFixture, AddCreatesParallelDefaultAndManualQueuesNotPowerManaged)
{
    ASSERT_EQ(startDriver(), STATUS_SUCCESS);
    EXPECT_FALSE(fw.deviceIsPowerPolicyOwner());
    // The list follows creation order: the default queue first, then the manual one. The skip
    // values in the fault table depend on the same order.
    const auto queues = fw.queues();
    ASSERT_EQ(queues.size(), 2u);
    EXPECT_TRUE(queues[0].isDefault);
    EXPECT_EQ(queues[0].dispatchType, WdfIoQueueDispatchParallel);
    EXPECT_EQ(queues[0].powerManaged, WdfFalse);
    EXPECT_FALSE(queues[1].isDefault);
    EXPECT_EQ(queues[1].dispatchType, WdfIoQueueDispatchManual);
    EXPECT_EQ(queues[1].powerManaged, WdfFalse);

    PDEVICE_EXTENSION ext = GetDeviceContext(fw.device());
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->InputMode, 0);
    EXPECT_EQ(ext->ReadReportDescriptorFromRegistry, FALSE);
    EXPECT_NE(ext->PingPongQueue, nullptr);
    EXPECT_TRUE(fw.logHas(vaneLine("Using Hard-coded Report descriptor")));
}

TEST_F(DriverFixture, DriverEntryFailsWithTheFrameworkStatus)
{
    fw.failCall(Call::DriverCreate, STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(fw.loadDriver(DriverEntry), STATUS_INSUFFICIENT_RESOURCES);
}

// One framework call to break during the add. skip lets that many calls of the kind succeed first:
// for QueueCreate, 0 hits the default queue and 1 the ping pong queue.
struct AddFault
{
    Call call;
    int skip;
    const char *logLine; // nullptr: the failure is not logged
};

class DeviceAddFault : public DriverFixture, public ::testing::WithParamInterface<AddFault>
{
};

TEST_P(DeviceAddFault, EndsTheAddWithThatStatusAndLeavesNoDevice)
{
    // Loads and adds separately instead of calling startDriver(), so that the fault is armed
    // between the two.
    ASSERT_EQ(fw.loadDriver(DriverEntry), STATUS_SUCCESS);
    fw.failCall(GetParam().call, STATUS_INSUFFICIENT_RESOURCES, GetParam().skip);
    EXPECT_EQ(fw.addDevice(), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_FALSE(fw.hasDevice());
    if (GetParam().logLine) {
        EXPECT_TRUE(fw.logHas(vaneLine(GetParam().logLine)));
    }
    // A successful add logs this line, so its absence shows that the add stopped early.
    EXPECT_FALSE(fw.logHas(vaneLine("Using Hard-coded Report descriptor")));
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, DeviceAddFault,
    ::testing::Values(AddFault{Call::AssignPreprocess, 0, nullptr}, AddFault{Call::DeviceCreate, 0, nullptr},
                      AddFault{Call::QueueCreate, 0, nullptr},
                      AddFault{Call::QueueCreate, 1, "could not create ping pong queue"}));

TEST_F(DriverFixture, PnpCallbacksLogAndSucceed)
{
    ASSERT_EQ(startDriver(), STATUS_SUCCESS);
    WDFDEVICE device = fw.device();
    EXPECT_EQ(EvtDeviceStop(device), STATUS_SUCCESS);
    EXPECT_TRUE(fw.logHas(vaneLine("EvtDeviceStop")));
    fw.removeDevice();
    EXPECT_TRUE(fw.logHas(vaneLine("device query remove")));
    EXPECT_TRUE(fw.logHas(vaneLine("EvtDeviceD0Exit")));
    EXPECT_FALSE(fw.hasDevice());
}

TEST_F(DriverFixture, EveryMessageIsPrefixed)
{
    ASSERT_EQ(startDriver(), STATUS_SUCCESS);
    // rfind() with position 0 can match only at the start of the line, so a prefix further along
    // does not count.
    for (const std::string &line : fw.logLines())
        EXPECT_EQ(line.rfind("HidVane:", 0), 0u) << line;
}
