/*
 * Checks the path from raw module packets to injected contacts. A packet of 6-byte records
 * replaces the stored points of its module; once each counted module has reported, the points are
 * merged at the seam between the modules, matched to the contacts of the frame before and
 * injected. Contacts and reports carry over from packet to packet, so the order of the send calls
 * matters, and start() begins again with a given number of modules.
 */
#include "TouchTestSupport.h"

#include "control/TouchMerge.h"
#include "control/TouchPointsCallback.h"

using namespace touchtest;

namespace {

struct Point
{
    int x, y;
    bool operator<(const Point &o) const { return x < o.x || (x == o.x && y < o.y); }
    bool operator==(const Point &o) const { return x == o.x && y == o.y; }
};

// Leaves the contact ids out and sorts by x, then y, so a comparison does not depend on which id a
// point received.
std::vector<Point> positions(const std::map<int, Contact> &contacts)
{
    std::vector<Point> points;
    for (const auto &c : contacts)
        points.push_back({c.second.x, c.second.y});
    std::sort(points.begin(), points.end());
    return points;
}

} // namespace

class TouchFramePipelineTest : public PipelineTest
{
};

TEST_F(TouchFramePipelineTest, FrameCompletesWhenEveryCountedModuleReported)
{
    start(1);
    send(0, {{100, 100, 4}});
    send(0, {{110, 100, 4}});
    EXPECT_EQ(m_touch.injections().size(), 2u) << "one module: every packet is a frame";

    start(2);
    send(0, {{100, 100, 4}});
    EXPECT_TRUE(m_touch.injections().empty()) << "waits for the other module";
    send(1, {{100, 100, 4}});
    ASSERT_EQ(m_touch.injections().size(), 1u);
    // Module 1 lies to the right of module 0, so its x is shifted by 4800 and 100 becomes 4900.
    EXPECT_EQ(positions(lastContacts()), (std::vector<Point>{{100, 100}, {4900, 100}}));

    // A module that reports twice before the other replaces its points.
    send(0, {{100, 100, 4}});
    send(0, {{150, 100, 4}});
    send(1, {{100, 100, 4}});
    EXPECT_EQ(positions(lastContacts()), (std::vector<Point>{{150, 100}, {4900, 100}}));

    // No module count: nothing completes.
    start(0);
    send(0, {{100, 100, 4}});
    send(1, {{100, 100, 4}});
    EXPECT_TRUE(m_touch.injections().empty());
}

TEST_F(TouchFramePipelineTest, MalformedPacketsChangeNothing)
{
    start(2);
    const QByteArray good = packet({{100, 100, 4}});
    sendBytes(0, good, 5);   // not a multiple of 6
    // Both this length and the -6 below are multiples of 6, so a test of the remainder alone would
    // let them through.
    sendBytes(0, good, 510); // more than a packet holds
    sendBytes(0, good, -6);
    sendBytes(2, good, 6); // no such module
    send(1, {{100, 100, 4}});
    EXPECT_TRUE(m_touch.injections().empty()) << "module 0 must not count as reported";
    send(0, {{100, 100, 4}});
    EXPECT_EQ(m_touch.injections().size(), 1u);
}

TEST_F(TouchFramePipelineTest, StoresAndClampsIntoTheSensor)
{
    // The margin around the sensor is 30 units: -30 is pulled to 0 and -31 dropped, and at the far
    // edge 3029 becomes 2999 while 3030 is dropped. 0xFFFF reads as -1 and so becomes 0.
    struct Case
    {
        Rec record;
        bool tracked;
        Point at;
    } cases[] = {
        {{4810, 100, 4}, true, {4799, 100}}, {{4830, 100, 4}, false, {}},
        {{-30, 100, 4}, true, {0, 100}},     {{-31, 100, 4}, false, {}},
        {{100, 3029, 4}, true, {100, 2999}}, {{100, 3030, 4}, false, {}},
        {{100, -30, 4}, true, {100, 0}},     {{0xFFFF, 0, 4}, true, {0, 0}}, // 16 bits read as signed
    };
    for (const Case &c : cases) {
        start(1);
        send(0, {c.record});
        const auto contacts = lastContacts();
        if (c.tracked)
            EXPECT_EQ(positions(contacts), std::vector<Point>{c.at}) << c.record.x << "," << c.record.y;
        else
            EXPECT_TRUE(contacts.empty()) << c.record.x << "," << c.record.y;
    }
}

TEST_F(TouchFramePipelineTest, StoresAtMostTenPointsAFrame)
{
    start(1);
    // The first record lies too far outside to be tracked, so a stored eleventh would find a
    // free slot.
    send(0, {{4850, 100, 1},
             {600, 100, 1},
             {1100, 100, 1},
             {1600, 100, 1},
             {2100, 100, 1},
             {2600, 100, 1},
             {3100, 100, 1},
             {3600, 100, 1},
             {4100, 100, 1},
             {4600, 100, 1},
             {100, 2000, 1}});
    const auto contacts = lastContacts();
    // Eleven records come in and ten are stored; the first of them is not tracked, which leaves
    // nine, and the point at y 2000 must not fill the gap.
    EXPECT_EQ(contacts.size(), 9u);
    EXPECT_EQ(
        std::count_if(contacts.begin(), contacts.end(), [](const auto &c) { return c.second.y == 2000; }), 0);
}

TEST_F(TouchFramePipelineTest, MergesTheModulesAtTheSeam)
{
    // With 4800 added, 40 stands for 4840, which is 140 units from 4700, and the two become one
    // point. Away from the seam the point of the module on that side is taken unchanged: 4500 from
    // module 0, 5200 from module 1. At 240 units apart both points stay.
    struct Case
    {
        const char *name;
        Rec module0, module1; // module 1's x in its own units
        std::vector<Point> expected;
    } cases[] = {
        {"far apart", {100, 100, 4}, {100, 100, 4}, {{100, 100}, {4900, 100}}},
        {"seam band blend", {4700, 1000, 4}, {40, 1000, 4}, {{4763, 1000}}},
        {"outside band, both left", {4500, 1000, 4}, {-200, 1000, 4}, {{4500, 1000}}},
        {"outside band, both right", {5100, 1000, 4}, {400, 1000, 4}, {{5200, 1000}}},
        {"239 apart", {4700, 1000, 4}, {139, 1000, 4}, {{4826, 1000}}},
        {"240 apart", {4700, 1000, 4}, {140, 1000, 4}, {{4700, 1000}, {4940, 1000}}},
    };
    for (const Case &c : cases) {
        start(2);
        send(0, {c.module0});
        send(1, {c.module1});
        EXPECT_EQ(positions(lastContacts()), c.expected) << c.name;
    }
}

TEST(TouchMergeTest, SizeWeightedMeanWeighsBySizeAndSurvivesZeroSizes)
{
    // The weighted x of the first case is (0 * 1 + 100 * 3) / 4 = 75. Sizes that add up to 0, as 5
    // and -5 do, would divide by zero, so the plain mean applies there: (10 + 21) / 2 is cut to
    // 15.
    struct Case
    {
        SensorPoint a, b;
        int x, y, size;
    } cases[] = {
        {{0, 0, 1, 0}, {100, 40, 3, 1}, 75, 30, 1},
        {{10, 10, 0, 0}, {21, 30, 0, 1}, 15, 20, 0},
        {{10, 10, 5, 0}, {20, 30, -5, 1}, 15, 20, 5},
    };
    for (const Case &c : cases) {
        const SensorPoint r = touch::sizeWeightedMean(c.a, c.b);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.size, c.size);
    }
    const SensorPoint blended = touch::seamBlend({4700, 1000, 4, 0}, {4840, 1000, 6, 1});
    // The blend averages the sizes 4 and 6, whereas the weighted mean above returns the size of
    // the first point.
    EXPECT_EQ(blended.size, 5);
}

TEST_F(TouchFramePipelineTest, TracksNearestWithTiesToTheEarlierPoint)
{
    start(1);
    send(0, {{1000, 1000, 4}});
    send(0, {{1100, 1000, 4}, {900, 1000, 4}}); // both 100 away: the first continues
    auto contacts = lastContacts();
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].x, 1100);
    EXPECT_EQ(contacts[0].flags, 0x20006u);
    EXPECT_EQ(contacts[1].x, 900);
    EXPECT_EQ(contacts[1].flags, 0x10006u);
}

TEST_F(TouchFramePipelineTest, AJumpOf240RestartsTheContact)
{
    struct Case
    {
        // A point 240 units away no longer continues the contact. One record cannot hold both a
        // lift and a press of id 0, so they take two injections.
        int jump;
        std::vector<quint32> flags; // of contact 0 in each injection after the first frame
    } cases[] = {
        {239, {0x20006}}, {240, {0x40002, 0x10006}}, // lifted, then pressed again under the same id
    };
    for (const Case &c : cases) {
        start(1);
        send(0, {{1000, 1000, 4}});
        m_touch.clear();
        send(0, {{1000 + c.jump, 1000, 4}});
        std::vector<quint32> flags;
        for (const auto &injection : m_touch.injections())
            flags.push_back(injection.records[0].flags);
        EXPECT_EQ(flags, c.flags) << c.jump;
    }
}

TEST_F(TouchFramePipelineTest, IdleSlotsDoNotClaimPointsNearTheOrigin)
{
    start(1);
    send(0, {{3000, 2000, 4}, {200, 0, 4}}); // ids 0 and 1
    send(0, {{200, 0, 4}});                  // id 0 ends; its slot is idle
    // The point is 60 from the origin and 140 from id 1 at (200, 0), so an idle slot searched with
    // a position of (0, 0) would win it.
    send(0, {{60, 0, 4}});                   // nearer (0, 0) than id 1's position
    const auto contacts = lastContacts();
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts.begin()->first, 1);
    EXPECT_EQ(contacts.begin()->second.flags, 0x20006u) << "id 1 continues";
}

TEST_F(TouchFramePipelineTest, AnEndingContactIsLiftedUnderItsIdWhileANewOneTakesTheLowestFree)
{
    start(1);
    send(0, {{1000, 1000, 4}, {3000, 1000, 4}}); // ids 0 and 1
    send(0, {{3000, 1000, 4}});                  // id 0 ends
    m_touch.clear();
    send(0, {{2000, 2500, 4}}); // id 1 ends, a new contact starts
    const auto injections = m_touch.injections();
    // The lift of id 1 and the press of id 0 use different records and so fit into one injection.
    ASSERT_EQ(injections.size(), 1u);
    EXPECT_EQ(injections[0].records[1].flags, 0x40002u);
    EXPECT_EQ(injections[0].records[0].flags, 0x10006u);
    EXPECT_EQ(injections[0].records[0].x, 2000);
}

TEST_F(TouchFramePipelineTest, AnEmptyFrameLiftsEveryContact)
{
    start(2);
    send(0, {{1000, 1000, 4}});
    send(1, {{1000, 1000, 4}});
    m_touch.clear();
    // An empty packet counts as a report, and both modules must send one before the frame is
    // complete.
    send(0, {});
    send(1, {});
    ASSERT_FALSE(m_touch.injections().empty());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(m_pipeline->injector().touchState(i), tcsIDLE);
    EXPECT_TRUE(lastContacts().empty());
}

TEST_F(TouchFramePipelineTest, CallbackForwardsOnlyToTheRegisteredPipeline)
{
    start(1);
    const QByteArray bytes = packet({{100, 100, 4}});
    const unsigned char *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    touchPointsCallback(data, bytes.size(), 0);
    EXPECT_TRUE(m_touch.injections().empty());
    // The registration lasts until the returned handle is reset; the calls before and after it
    // reach no pipeline, so one of the three injects.
    auto pipelineInstall = touchCallbackPipeline.install(m_pipeline.get());
    touchPointsCallback(data, bytes.size(), 0);
    pipelineInstall.reset();
    touchPointsCallback(data, bytes.size(), 0);
    EXPECT_EQ(m_touch.injections().size(), 1u);
}
