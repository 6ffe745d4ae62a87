/*
 * Checks the output used when touch injection is not available: contact 0 works the mouse, and
 * contacts 0 to 9 are posted as messages to a partner window if one is set. The tests feed
 * penPoint and penUp frame by frame and compare the recorded events. The limits for a second tap
 * and for a long press are counted in calls, so the number of frames in a case is part of what it
 * checks.
 */
#include "FakeDisplaySource.h"
#include "RecordingInputPorts.h"
#include "control/InputInjector.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr platform::WindowHandle kPartner = 0x2222;

class MouseEmulationTest : public ::testing::Test
{
protected:
    // Merged units equal pixels unless the display is given.
    void start(const QRect &display = QRect(0, 0, 4800, 3000), int mode = 2)
    {
        m_displays.setDisplays({display});
        // Must come before the injector is created, or it would set up touch injection instead of
        // the mouse.
        m_touch.setAvailable(false);
        m_injector.reset(new InputInjector);
        m_injector->setScreenSize(display.width(), display.height());
        m_injector->setMode(mode, 0.8, true);
        m_mouse.clear();
        m_windows.clear();
    }
    std::vector<quint32> flags(size_t from = 0) const
    {
        std::vector<quint32> f;
        const auto events = m_mouse.events();
        for (size_t i = from; i < events.size(); ++i)
            f.push_back(events[i].flags);
        return f;
    }
    // A tap of contact 0: frames at `at`, each further frame one unit to the right while
    // `moves` lasts, then the release.
    void tap(const QPoint &at, int frames, int moves = 0)
    {
        // With 5 frames and 3 moves the offsets are 0, 1, 2, 3, 3, so the contact moves three
        // times and then rests.
        for (int f = 0; f < frames; ++f)
            m_injector->penPoint(0, at.x() + std::min(f, moves), at.y());
        m_injector->penUp(0);
    }

    testsupport::FakeDisplaySource m_displays;
    testsupport::RecordingTouchPort m_touch;
    testsupport::RecordingMousePort m_mouse;
    testsupport::RecordingWindowPort m_windows;
    std::unique_ptr<InputInjector> m_injector;
};

} // namespace

TEST_F(MouseEmulationTest, MouseEventsCarryTheirFlagsAndNormalisedPosition)
{
    // The flags combine 0x8000 absolute, 0x1 move, 0x2 left down and 0x4 left up, so 0x8003 is a
    // press and 0x8004 a release.
    struct Case
    {
        int pressMode, releaseMode;
        std::vector<quint32> flags;
    } cases[] = {
        {2, 2, {0x8003, 0x8001, 0x8004}},
        {1, 1, {0x8003, 0x8001, 0x8001, 0x8004}}, // smoothed: to the last raw position, then up
        {2, 1, {0x8003, 0x8001, 0x8001, 0x8004}}, // switched during the contact: still released there
    };
    for (const Case &c : cases) {
        start(QRect(0, 0, 1920, 1080), 1);
        // A position kept from this contact would pull the smoothed one away from 32767.
        m_injector->penPoint(0, 100, 100); // an earlier contact elsewhere
        m_injector->penUp(0);
        m_mouse.clear();
        m_injector->setMode(c.pressMode, 0.8, true);
        m_injector->penPoint(0, 2400, 1500);
        m_injector->setMode(c.releaseMode, 0.8, true);
        m_injector->penUp(0);
        EXPECT_EQ(flags(), c.flags) << c.pressMode << c.releaseMode;
        for (const auto &e : m_mouse.events()) {
            // Unit 2400 of 4800 is pixel 960 of 1920, and 960 * 65535 / 1920 = 32767.5 is cut to
            // 32767.
            EXPECT_EQ(e.dx, 32767) << c.pressMode << c.releaseMode;
            EXPECT_EQ(e.dy, 32767);
            EXPECT_EQ(e.mouseData, 0u);
            EXPECT_EQ(e.time, 0u);
            EXPECT_EQ(e.extraInfo, 0xFFFEu);
        }
    }
}

TEST_F(MouseEmulationTest, ASecondQuickTapSnapsToTheFirst)
{
    struct Case
    {
        const char *name;
        int offset, upFrames, moves;
        bool partnerActive, snaps;
    } cases[] = {
        {"near", 19, 1, 0, false, true},
        {"too far", 20, 1, 0, false, false},
        {"last frame of the window", 0, 25, 0, false, true},
        {"window closed", 0, 26, 0, false, false},
        {"moved 3 times", 0, 1, 3, false, true},
        {"moved 4 times", 0, 1, 4, false, false},
        {"partner active", 0, 1, 0, true, false},
    };
    for (const Case &c : cases) {
        start();
        m_injector->setTargetActive(c.partnerActive);
        tap(QPoint(1000, 1000), 5, c.moves);
        const auto firstDown = m_mouse.events().front();
        // tap() has already ended with one penUp, so counting from 1 makes upFrames the full
        // number of calls with the contact up.
        for (int u = 1; u < c.upFrames; ++u)
            m_injector->penUp(0);
        const size_t before = m_mouse.events().size();
        m_injector->penPoint(0, 1000 + c.offset, 1000);
        const auto second = flags(before);
        if (c.snaps) {
            // A snapped press has the extra left-up bit 0x4 in its first event and takes the
            // position of the first tap instead of its own.
            EXPECT_EQ(second, (std::vector<quint32>{0x8007, 0x8001})) << c.name;
            EXPECT_EQ(m_mouse.events()[before].dx, firstDown.dx) << c.name;
        } else {
            EXPECT_EQ(second, (std::vector<quint32>{0x8003, 0x8001})) << c.name;
        }
    }
}

TEST_F(MouseEmulationTest, ALongStillPressGivesOneRightClick)
{
    struct Case
    {
        const char *name;
        int offset;
        quintptr windowProperty;
        bool clicks;
    } cases[] = {
        {"within 9", 9, 0, true},
        {"10 away", 10, 0, false},
        {"press and hold kept", 0, 2, true},
        {"press and hold off", 0, 3, false},
    };
    for (const Case &c : cases) {
        start();
        // The property belongs to the window under the cursor, here 0x99; the value 3 turns the
        // right click off, while 0 and 2 leave it on.
        m_windows.setCursor(QPoint(5, 5), 0x99);
        m_windows.setProperty(0x99, c.windowProperty);
        m_injector->penPoint(0, 1000, 1000);
        std::vector<int> clickCalls;
        // The press above was call 1. In raw mode the offset takes effect at once, and 9 units
        // still count as holding still while 10 do not.
        for (int call = 2; call <= 200; ++call) {
            const size_t before = m_mouse.events().size();
            m_injector->penPoint(0, 1000 + c.offset, 1000);
            const auto f = flags(before);
            if (std::find(f.begin(), f.end(), 0x8019u) != f.end()) {
                clickCalls.push_back(call);
                EXPECT_EQ(f, (std::vector<quint32>{0x8004, 0x8019, 0x8001})) << c.name;
            }
        }
        // The click falls on call 64, and the 136 calls after it must not bring another.
        EXPECT_EQ(clickCalls, c.clicks ? std::vector<int>{64} : std::vector<int>{}) << c.name;
    }
}

TEST_F(MouseEmulationTest, PenMessagesPackTheScreenPositionPerContact)
{
    start();
    m_injector->setTargetWindow(kPartner);
    struct Case
    {
        int contact;
        // Contact 0 has a message of its own, 0x47E; in the other cases the number is 0x472 plus
        // the contact, so 9 gives 0x47B.
        quint32 message;
    } cases[] = {{0, 0x47E}, {1, 0x473}, {3, 0x475}, {9, 0x47B}};
    for (const Case &c : cases) {
        m_windows.clear();
        m_mouse.clear();
        EXPECT_TRUE(m_injector->penPoint(c.contact, 100, 200));
        const auto messages = m_windows.messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].window, kPartner);
        EXPECT_EQ(messages[0].message, c.message);
        EXPECT_EQ(messages[0].wParam, (quintptr(100) << 16) | 200);
        EXPECT_EQ(messages[0].lParam, paDOWN);
        EXPECT_EQ(messages[1].lParam, paMOVE);
        EXPECT_EQ(m_mouse.events().empty(), c.contact != 0) << "only contact 0 drives the mouse";
    }
    m_windows.clear();
    m_mouse.clear();
    EXPECT_FALSE(m_injector->penPoint(10, 100, 200));
    EXPECT_FALSE(m_injector->penPoint(-1, 100, 200));
    EXPECT_FALSE(m_injector->penUp(10));
    EXPECT_TRUE(m_windows.messages().empty());
    EXPECT_TRUE(m_mouse.events().empty());
}

TEST_F(MouseEmulationTest, WithoutPartnerWindowOnlyTheMouseMoves)
{
    start();
    m_injector->penPoint(0, 100, 200);
    // Contact 4 has neither a window to go to nor the mouse, so it leaves no trace.
    m_injector->penPoint(4, 300, 200);
    EXPECT_TRUE(m_windows.messages().empty());
    EXPECT_EQ(flags(), (std::vector<quint32>{0x8003, 0x8001}));
}

TEST_F(MouseEmulationTest, NormalisesToThePrimaryScreenOfTheDisplaySource)
{
    // Not the offscreen screen Qt knows (800 x 600): the primary display of the source in force.
    m_displays.setDisplays({QRect(0, 0, 1000, 500), QRect(1000, 0, 3000, 3000)});
    m_touch.setAvailable(false);
    // The screen size is not set by hand here, so it must come from the display source: pixel 500
    // of 1000 gives 32767, while a width of 800 would give 40959.
    m_injector.reset(new InputInjector);
    m_injector->setMode(2, 0.8, true);
    m_mouse.clear();
    m_injector->penPoint(0, 2400, 1500); // pixel (500, 250) of the first display
    const auto events = m_mouse.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].dx, 32767);
    EXPECT_EQ(events[0].dy, 32767);
}
