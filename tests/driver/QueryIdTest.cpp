/*
 * Sends PnP ID queries to the driver on hand-built IRP stacks and checks when it answers them
 * itself. The answer depends on the device objects in the two stack locations above the driver's
 * own: both must exist and differ, and the type must be the device or hardware ID. An answered
 * query hands a pool block to the caller through IoStatus.Information, a refused one is completed
 * with STATUS_NOT_SUPPORTED. Neither goes further down the stack, unlike the device relations
 * request tested last.
 */
#include "DriverFixture.h"

#include <tuple>

namespace {
DEVICE_OBJECT g_hidClassFdo{};
DEVICE_OBJECT g_childPdo{};

// Widens the text to UTF-16 little endian: 17 characters make 34 bytes, and the terminators bring
// the block to 40.
Bytes deviceIdBytes()
{
    const char text[] = "HID\\HidVaneDevice";
    Bytes b;
    for (const char *p = text; *p; ++p) {
        b.push_back(static_cast<uint8_t>(*p));
        b.push_back(0);
    }
    b.insert(b.end(), 6, 0); // three NUL characters
    return b;
}
} // namespace

// Locations are numbered from 1, and the driver above uses the next higher number.
struct StackShape
{
    int count;
    int current;
};

std::ostream &operator<<(std::ostream &os, const StackShape &s)
{
    return os << s.count << " locations, at " << s.current;
}

// (stack shape, drivers above on different device objects, ID type)
class QueryId : public StartedDriver,
                public ::testing::WithParamInterface<std::tuple<StackShape, bool, BUS_QUERY_ID_TYPE>>
{
};

TEST_P(QueryId, AnswersOnlyTheHidClassDeviceIdQueriesWithinTheStack)
{
    const int stackCount = std::get<0>(GetParam()).count;
    const int current = std::get<0>(GetParam()).current;
    const bool distinctAbove = std::get<1>(GetParam());
    const BUS_QUERY_ID_TYPE idType = std::get<2>(GetParam());

    wdfsim::PnpIrp irp(stackCount, current);
    irp.location(current).MajorFunction = IRP_MJ_PNP;
    irp.location(current).MinorFunction = IRP_MN_QUERY_ID;
    irp.location(current).Parameters.QueryId.IdType = idType;
    // For shape {4, 1}, locations 2 to 4 first get the same object, then location 3 alone is
    // changed when distinctAbove is set.
    for (int i = current + 1; i <= stackCount; ++i)
        irp.location(i).DeviceObject = &g_hidClassFdo;
    if (distinctAbove && current + 2 <= stackCount)
        irp.location(current + 2).DeviceObject = &g_childPdo;
    // A marker that must still be there when the query is refused.
    irp.irp()->IoStatus.Information = 0x1234;

    const NTSTATUS status = fw.sendPnpIrp(irp);
    EXPECT_EQ(irp.completions(), 1);
    EXPECT_FALSE(irp.passedDown());

    // Shape {3, 1} has a location 3 to compare with; {3, 2} would need a location 4 and is
    // refused.
    const bool fromHidClass = current + 2 <= stackCount && distinctAbove;
    const bool answered = fromHidClass && (idType == BusQueryDeviceID || idType == BusQueryHardwareIDs);
    if (!answered) {
        EXPECT_EQ(status, STATUS_NOT_SUPPORTED);
        EXPECT_EQ(irp.irp()->IoStatus.Status, STATUS_NOT_SUPPORTED);
        EXPECT_EQ(irp.irp()->IoStatus.Information, 0x1234u);
        EXPECT_TRUE(fw.poolBlocks().empty());
        return;
    }
    EXPECT_EQ(status, STATUS_SUCCESS);
    EXPECT_EQ(irp.irp()->IoStatus.Status, STATUS_SUCCESS);
    const auto blocks = fw.poolBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].address, reinterpret_cast<void *>(irp.irp()->IoStatus.Information));
    EXPECT_EQ(blocks[0].poolType, NonPagedPool);
    // The tag is a 32-bit number whose lowest byte holds the first character.
    const uint8_t tag[4] = {uint8_t(blocks[0].tag), uint8_t(blocks[0].tag >> 8), uint8_t(blocks[0].tag >> 16),
                            uint8_t(blocks[0].tag >> 24)};
    EXPECT_EQ(std::string(tag, tag + 4), "HVDT");
    const Bytes expected = deviceIdBytes();
    ASSERT_EQ(blocks[0].size, expected.size());
    auto *answer = static_cast<const uint8_t *>(blocks[0].address);
    EXPECT_EQ(Bytes(answer, answer + expected.size()), expected);
    // The block belongs to whoever sent the query, a role the test plays here.
    ExFreePool(const_cast<void *>(blocks[0].address));
}

// Nine shapes, two settings and six ID types make 108 cases. Four shapes have two locations above
// the current one, so eight cases are answered.
INSTANTIATE_TEST_SUITE_P(
    EveryDepthAndType, QueryId,
    ::testing::Combine(::testing::Values(StackShape{1, 1}, StackShape{2, 1}, StackShape{2, 2},
                                         StackShape{3, 1}, StackShape{3, 2}, StackShape{4, 1},
                                         StackShape{4, 2}, StackShape{5, 3}, StackShape{5, 4}),
                       ::testing::Bool(),
                       ::testing::Values(BusQueryDeviceID, BusQueryHardwareIDs, BusQueryCompatibleIDs,
                                         BusQueryInstanceID, BusQueryDeviceSerialNumber,
                                         BusQueryContainerID)));

TEST_F(StartedDriver, QueryIdAllocationFailure)
{
    wdfsim::PnpIrp irp(3, 1);
    irp.location(1).MajorFunction = IRP_MJ_PNP;
    irp.location(1).MinorFunction = IRP_MN_QUERY_ID;
    irp.location(1).Parameters.QueryId.IdType = BusQueryHardwareIDs;
    irp.location(2).DeviceObject = &g_hidClassFdo;
    irp.location(3).DeviceObject = &g_childPdo;
    // This query would otherwise be answered, so the failed allocation is what ends it. The status
    // must reach the IRP as well as the return value.
    fw.failCall(wdfsim::Call::AllocatePool, STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(fw.sendPnpIrp(irp), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(irp.irp()->IoStatus.Status, STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(irp.completions(), 1);
}

TEST_F(StartedDriver, OtherPnpRequestsAreNotTheDriversToSee)
{
    wdfsim::PnpIrp irp(3, 1);
    irp.location(1).MajorFunction = IRP_MJ_PNP;
    irp.location(1).MinorFunction = IRP_MN_QUERY_DEVICE_RELATIONS;
    fw.sendPnpIrp(irp);
    EXPECT_TRUE(irp.passedDown());
    EXPECT_EQ(irp.completions(), 0);
}
