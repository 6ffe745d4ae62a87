/*
 * Checks how InputInjector turns touch frames into injected touch records. A test passes points
 * and a contact mask to updateTouches, or asks for a lift, and then reads the records kept by the
 * recording port and the state of the contacts. The injector readies the touch device on
 * construction, so the displays and ports have to be in place before it is created.
 */
#include "FakeDisplaySource.h"
#include "RecordingInputPorts.h"
#include "control/InputInjector.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class InputInjectorTouchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
        m_injector.reset(new InputInjector);
    }

    // Fills the named entries and sets bit n for contact n, so contacts 0 and 1 give the mask 0x3;
    // the numbers must stay below 10.
    void points(std::initializer_list<std::pair<int, QPoint>> contacts, quint16 &mask, QPoint (&p)[10])
    {
        mask = 0;
        for (const auto &c : contacts) {
            p[c.first] = c.second;
            mask |= quint16(1u << c.first);
        }
    }
    void update(std::initializer_list<std::pair<int, QPoint>> contacts)
    {
        QPoint p[10];
        quint16 mask;
        points(contacts, mask, p);
        m_injector->updateTouches(p, mask);
    }
    std::vector<int> counts() const
    {
        std::vector<int> c;
        for (const auto &injection : m_touch.injections())
            c.push_back(injection.count);
        return c;
    }

    testsupport::FakeDisplaySource m_displays;
    testsupport::RecordingTouchPort m_touch;
    testsupport::RecordingMousePort m_mouse;
    testsupport::RecordingWindowPort m_windows;
    // Declared after the fakes and so destroyed before them.
    std::unique_ptr<InputInjector> m_injector;
};

} // namespace

TEST_F(InputInjectorTouchTest, InitialisesTenContactsAndMapsOntoTheDisplays)
{
    EXPECT_EQ(m_touch.initializeCalls(), std::vector<int>{10});
    EXPECT_TRUE(m_injector->touchInjectionReady());
    EXPECT_EQ(m_mouse.openCalls(), 0);
    struct Case
    {
        QPoint merged, pixel;
    } cases[] = {
        {{0, 0}, {0, 0}},       {{2400, 1500}, {960, 540}},   {{4799, 2999}, {1919, 1079}},
        {{4800, 0}, {1920, 0}}, {{9599, 2999}, {3199, 1023}}, {{7200, 1500}, {2560, 512}},
    };
    // A module's 4800 by 3000 units are stretched over its display. (9599, 2999) is unit 4799 of
    // module 1, which gives 1920 + 4799 * 1280 / 4800 = 3199 and 2999 * 1024 / 3000 = 1023, both
    // cut down.
    for (const Case &c : cases)
        EXPECT_EQ(m_injector->toScreen(c.merged), c.pixel) << c.merged.x() << "," << c.merged.y();

    m_displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
    m_injector->setDisplayRects(1, 1);
    EXPECT_EQ(m_injector->toScreen(QPoint(4799, 2999)), QPoint(3199, 1023)) << "one module on display 1";
    EXPECT_EQ(m_touch.initializeCalls(), (std::vector<int>{10, 10}))
        << "the touch device follows the displays";
}

TEST_F(InputInjectorTouchTest, OneContactIsOneRecordUntilASecondAppears)
{
    m_injector->setMode(2, 0.8, true);
    update({{0, QPoint(100, 100)}});
    update({{0, QPoint(110, 100)}});
    update({{0, QPoint(120, 100)}, {1, QPoint(3000, 100)}});
    // Contact 0 is alone again here, but the frame still goes out as ten records; the short form
    // comes back after the release.
    update({{0, QPoint(130, 100)}});
    m_injector->releaseAllTouches();
    // A release of several contacts goes out as ten records and one more of contact 0.
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 10, 10, 10, 1}));
    update({{0, QPoint(100, 100)}});
    EXPECT_EQ(counts().back(), 1);
}

TEST_F(InputInjectorTouchTest, RawLiftsInOneCallSmoothedInTwo)
{
    // In the flags 0x10000 is down, 0x20000 update and 0x40000 up, with 0x2 for in range and 0x4
    // for in contact. Smoothed output sends one more move on the first lift call and the up on the
    // second.
    struct Case
    {
        int mode;
        std::vector<quint32> flags;
        std::vector<int> states;
    } cases[] = {
        {2, {0x10006, 0x40002}, {tcsIN_CONTACT, tcsIDLE}},
        {1, {0x10006, 0x20006, 0x40002}, {tcsIN_CONTACT, tcsLIFTING, tcsIDLE}},
    };
    for (const Case &c : cases) {
        m_touch.clear();
        // A new injector for each mode starts with no contact left from the case before.
        m_injector.reset(new InputInjector);
        m_injector->setMode(c.mode, 0.8, true);
        std::vector<int> states;
        update({{0, QPoint(2400, 1500)}});
        states.push_back(m_injector->touchState(0));
        m_injector->liftTouches(1);
        states.push_back(m_injector->touchState(0));
        if (c.mode == 1) {
            m_injector->liftTouches(1);
            states.push_back(m_injector->touchState(0));
        }
        std::vector<quint32> flags;
        for (const auto &injection : m_touch.injections())
            flags.push_back(injection.records[0].flags);
        EXPECT_EQ(flags, c.flags) << c.mode;
        EXPECT_EQ(states, c.states) << c.mode;
        // The lift repeats the contact's last position: 2400 * 1920 / 4800 = 960.
        EXPECT_EQ(m_touch.injections().back().records[0].x, 960);
    }
}

TEST_F(InputInjectorTouchTest, IgnoresContactsOutsideTheTen)
{
    EXPECT_EQ(m_injector->touchState(10), tcsIDLE);
    EXPECT_EQ(m_injector->touchState(-1), tcsIDLE);
    QPoint p[10];
    p[0] = QPoint(100, 100);
    // The array has ten entries, so following bit 10 or above would read past its end.
    m_injector->updateTouches(p, 0xFC01); // bits above 9 name no contact: contact 0 alone
    ASSERT_EQ(counts(), std::vector<int>{1});
    EXPECT_EQ(m_injector->touchState(0), tcsIN_CONTACT);
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(m_injector->touchState(i), tcsIDLE);
}
