/*
 * Checks how touch and mouse records turn into Linux input events. The fixture puts a fake uinput
 * and two fake displays in place; a port then opens a device, and the fake keeps its setup and its
 * writes for comparison. A touch port has to be initialized, and a mouse port opened, before
 * records are passed to it.
 */
#include "FakeDisplaySource.h"
#include "FakeUinput.h"
#include "platform/input/UinputMousePort.h"
#include "platform/input/UinputTouchPort.h"

#include <gtest/gtest.h>

#include <linux/input.h>

#include <memory>

using testsupport::UinputEvent;
using Events = std::vector<UinputEvent>;

namespace {

class UinputPortsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running without a working fake.
        ASSERT_TRUE(m_uinput.isReady());
        // Side by side these span X 0 to 1920 + 1280 - 1 = 3199 and Y 0 to 1079, as the taller
        // display decides the height.
        m_displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
    }
    // The writes of the only device opened so far.
    std::vector<Events> writes() const
    {
        // Each inner list is one write, and the lists pile up over the life of the device. Without
        // a device the result is empty, so a test can also check that nothing was written.
        const auto devices = m_uinput.devices();
        return devices.empty() ? std::vector<Events>() : devices.back().writes;
    }

    testsupport::FakeUinput m_uinput;
    testsupport::FakeDisplaySource m_displays;
};

UinputEvent abs(int code, int value)
{
    return {EV_ABS, code, value};
}
UinputEvent key(int code, int value)
{
    return {EV_KEY, code, value};
}
// Closes a group of events; a reader takes what came before it as one simultaneous change.
const UinputEvent kSyn = {EV_SYN, SYN_REPORT, 0};

} // namespace

TEST_F(UinputPortsTest, TouchDeviceIsAMultitouchScreenOverTheDesktop)
{
    platform::UinputTouchPort port;
    EXPECT_TRUE(port.isAvailable());
    ASSERT_TRUE(port.initialize(10));
    const auto devices = m_uinput.devices();
    ASSERT_FALSE(devices.empty());
    const auto &d = devices.back();
    EXPECT_TRUE(d.created);
    EXPECT_EQ(d.name, QByteArray(platform::UinputTouchPort::kDeviceName));
    EXPECT_EQ(d.bustype, BUS_VIRTUAL);
    EXPECT_TRUE(d.properties.contains(INPUT_PROP_DIRECT));
    EXPECT_TRUE(d.keys.contains(BTN_TOUCH));
    // Ten contacts give the slots 0 to 9.
    EXPECT_EQ(d.absRange.value(ABS_MT_SLOT), qMakePair(0, 9));
    EXPECT_EQ(d.absRange.value(ABS_MT_POSITION_X), qMakePair(0, 3199));
    EXPECT_EQ(d.absRange.value(ABS_MT_POSITION_Y), qMakePair(0, 1079));
    EXPECT_EQ(d.absRange.value(ABS_X), qMakePair(0, 3199));
    EXPECT_TRUE(d.absRange.contains(ABS_MT_TRACKING_ID));
}

TEST_F(UinputPortsTest, TouchDeviceFollowsTheDesktop)
{
    platform::UinputTouchPort port;
    ASSERT_TRUE(port.initialize(10));
    ASSERT_TRUE(port.initialize(10));
    EXPECT_EQ(m_uinput.devices().size(), 1u) << "unchanged displays keep the device";

    // The new display lies left of the origin, so the X range has to start at -1280. The range is
    // fixed when a device is created, hence a second device and the end of the first.
    m_displays.setDisplays(
        {QRect(-1280, 0, 1280, 1024), QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
    ASSERT_TRUE(port.initialize(10));
    const auto devices = m_uinput.devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_TRUE(devices[0].destroyed);
    EXPECT_EQ(devices[1].absRange.value(ABS_MT_POSITION_X), qMakePair(-1280, 3199));
    EXPECT_EQ(devices[1].absRange.value(ABS_X), qMakePair(-1280, 3199));
    EXPECT_EQ(devices[1].absRange.value(ABS_MT_POSITION_Y), qMakePair(0, 1079));
}

TEST_F(UinputPortsTest, TouchFramesBecomeProtocolBSlots)
{
    platform::UinputTouchPort port;
    ASSERT_TRUE(port.initialize(10));
    using platform::TouchContactRecord;
    // update and hover differ only in the bit 0x4. The hover records of contacts 2 to 9 in frame2
    // leave no trace in the expected writes.
    const quint32 down = 0x10006, update = 0x20006, up = 0x40002, hover = 0x20002;
    TouchContactRecord frame1[] = {{0, down, 100, 200}};
    // Contact 1 lands outside the desktop: 5000 is limited to 3199 and -5 to 0.
    TouchContactRecord frame2[10] = {{0, update, 110, 200}, {1, down, 5000, -5}};
    for (int i = 2; i < 10; ++i)
        frame2[i] = {i, hover, 0, 0};
    TouchContactRecord frame3[10] = {{0, up, 110, 200}, {1, update, 3000, 500}};
    for (int i = 2; i < 10; ++i)
        frame3[i] = {i, up, 0, 0}; // never down: nothing to lift
    TouchContactRecord frame4[] = {{1, up, 3000, 500}};
    ASSERT_TRUE(port.inject(frame1, 1));
    ASSERT_TRUE(port.inject(frame2, 10));
    ASSERT_TRUE(port.inject(frame3, 10));
    ASSERT_TRUE(port.inject(frame4, 1));
    // A tracking id is written only when a contact goes down, and -1 when it lifts. BTN_TOUCH goes
    // to 1 with the first contact and to 0 with the last, so frame2 and frame3 don't touch it.
    // ABS_X and ABS_Y follow contact 0 while it is down, then contact 1 from frame3 on.
    const std::vector<Events> expected = {
        {abs(ABS_MT_SLOT, 0), abs(ABS_MT_TRACKING_ID, 0), abs(ABS_MT_POSITION_X, 100),
         abs(ABS_MT_POSITION_Y, 200), key(BTN_TOUCH, 1), abs(ABS_X, 100), abs(ABS_Y, 200), kSyn},
        {abs(ABS_MT_SLOT, 0), abs(ABS_MT_POSITION_X, 110), abs(ABS_MT_POSITION_Y, 200), abs(ABS_MT_SLOT, 1),
         abs(ABS_MT_TRACKING_ID, 1), abs(ABS_MT_POSITION_X, 3199), abs(ABS_MT_POSITION_Y, 0), abs(ABS_X, 110),
         abs(ABS_Y, 200), kSyn},
        {abs(ABS_MT_SLOT, 0), abs(ABS_MT_TRACKING_ID, -1), abs(ABS_MT_SLOT, 1), abs(ABS_MT_POSITION_X, 3000),
         abs(ABS_MT_POSITION_Y, 500), abs(ABS_X, 3000), abs(ABS_Y, 500), kSyn},
        {abs(ABS_MT_SLOT, 1), abs(ABS_MT_TRACKING_ID, -1), key(BTN_TOUCH, 0), kSyn},
    };
    EXPECT_EQ(writes(), expected);
}

TEST_F(UinputPortsTest, TouchDeviceThatCannotBeCreatedInjectsNothing)
{
    // Set before the port initializes, so that creation itself fails and inject() has no device to
    // write to.
    m_uinput.setCreateFails(true);
    platform::UinputTouchPort port;
    EXPECT_FALSE(port.initialize(10));
    platform::TouchContactRecord record = {0, 0x10006, 1, 1};
    EXPECT_FALSE(port.inject(&record, 1));
    EXPECT_TRUE(writes().empty());

    platform::UinputTouchPort missing("/dev/no-such-uinput");
    EXPECT_FALSE(missing.isAvailable());
    EXPECT_FALSE(missing.initialize(10));
}

TEST_F(UinputPortsTest, MouseIsAnAbsolutePointerWithTwoButtons)
{
    platform::UinputMousePort port;
    ASSERT_TRUE(port.open());
    const auto d = m_uinput.devices().back();
    EXPECT_EQ(d.name, QByteArray(platform::UinputMousePort::kDeviceName));
    EXPECT_TRUE(d.keys.contains(BTN_LEFT));
    EXPECT_TRUE(d.keys.contains(BTN_RIGHT));
    EXPECT_EQ(d.absRange.value(ABS_X), qMakePair(0, 65535));
    EXPECT_EQ(d.absRange.value(ABS_Y), qMakePair(0, 65535));

    // Each case pairs the flags of one event with the writes it must cause. 0x8004 lacks the bit
    // 0x1 and writes no position. 0x8007 and 0x8019 press and release in one event: both go out in
    // a single write, with a kSyn between them so that a reader sees two separate changes.
    struct Case
    {
        quint32 flags;
        std::vector<Events> writes;
    } cases[] = {
        {0x8001, {{abs(ABS_X, 100), abs(ABS_Y, 200), kSyn}}},
        {0x8003, {{abs(ABS_X, 100), abs(ABS_Y, 200), key(BTN_LEFT, 1), kSyn}}},
        {0x8004, {{key(BTN_LEFT, 0), kSyn}}},
        {0x8007, {{abs(ABS_X, 100), abs(ABS_Y, 200), key(BTN_LEFT, 1), kSyn, key(BTN_LEFT, 0), kSyn}}},
        {0x8019, {{abs(ABS_X, 100), abs(ABS_Y, 200), key(BTN_RIGHT, 1), kSyn, key(BTN_RIGHT, 0), kSyn}}},
    };
    size_t seen = 0;
    for (const Case &c : cases) {
        const platform::MouseEvent event = {100, 200, 0, c.flags, 0, 0xFFFE};
        ASSERT_TRUE(port.send(&event, 1));
        const auto all = writes();
        // The fake keeps the writes of earlier cases too, so only those after the first seen ones
        // belong to this event.
        EXPECT_EQ(std::vector<Events>(all.begin() + long(seen), all.end()), c.writes) << std::hex << c.flags;
        seen = all.size();
    }
    // Positions are limited to the axis range: 70000 becomes 65535 and -5 becomes 0.
    const platform::MouseEvent beyond = {70000, -5, 0, 0x8001, 0, 0};
    port.send(&beyond, 1);
    EXPECT_EQ(writes().back(), (Events{abs(ABS_X, 65535), abs(ABS_Y, 0), kSyn}));
}
