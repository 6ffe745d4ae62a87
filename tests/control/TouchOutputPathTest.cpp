/*
 * Feeds sensor frames into the pipeline and checks what comes out: flags on the recorded touch
 * port or, without touch injection, events and messages on the mouse and window ports. start()
 * builds a new pipeline, so it comes before send(). The recording ports belong to the fixture and
 * outlast a pipeline, which is why tests clear them or compare counts before and after.
 */
#include "TouchTestSupport.h"

using namespace touchtest;

namespace {

// id is used as an index into the records, not compared with their id field. Injections with too
// few records are skipped, so the result can be shorter than the list of injections.
std::vector<quint32> flagsOf(const std::vector<testsupport::RecordingTouchPort::Injection> &injections,
                             int id)
{
    std::vector<quint32> flags;
    for (const auto &injection : injections) {
        if (id < injection.count)
            flags.push_back(injection.records[id].flags);
    }
    return flags;
}

std::vector<quint32> mouseFlags(const std::vector<platform::MouseEvent> &events)
{
    std::vector<quint32> flags;
    for (const auto &e : events)
        flags.push_back(e.flags);
    return flags;
}

} // namespace

class TouchOutputPathTest : public PipelineTest
{
};

TEST_F(TouchOutputPathTest, TouchPathLiftsBySmoothingMode)
{
    struct Case
    {
        Output output;
        std::vector<quint32> flags; // contact 0 in the frame that has no points
    } cases[] = {
        {kRaw, {0x40002}}, {kSmoothed, {0x20006, 0x40002}}, // first to the last raw position, then up
    };
    for (const Case &c : cases) {
        start(1, c.output);
        send(0, {{1000, 1000, 4}});
        send(0, {{1000, 1000, 4}});
        // Drops what the two press frames injected, so that the flags below come from the empty
        // frame alone.
        m_touch.clear();
        send(0, {});
        const auto injections = m_touch.injections();
        EXPECT_EQ(flagsOf(injections, 0), c.flags);
        EXPECT_EQ(injections.back().records[0].x, 1000);
        EXPECT_EQ(m_pipeline->injector().touchState(0), tcsIDLE);
    }
}

// A smoothed lift is spread over frames while another contact stays down. If its id is needed
// again before the end, one frame has to give two injections: the up of the old contact, then the
// down of the new one.
TEST_F(TouchOutputPathTest, AnIdTakenWhileLiftingStartsANewPress)
{
    start(1, kSmoothed);
    send(0, {{1000, 1000, 4}, {3000, 1000, 4}}); // ids 0 and 1
    send(0, {{3000, 1000, 4}});                  // id 0 half lifted
    ASSERT_EQ(m_pipeline->injector().touchState(0), tcsLIFTING);
    m_touch.clear();
    send(0, {{3000, 1000, 4}, {1000, 2500, 4}}); // a new contact takes id 0
    EXPECT_EQ(flagsOf(m_touch.injections(), 0), (std::vector<quint32>{0x40002, 0x10006}));
    EXPECT_EQ(m_touch.injections().front().records[0].y, 1000) << "the old contact goes up where it was";
    // Contact 1 is held throughout and is part of both injections, hence two updates from one
    // frame.
    EXPECT_EQ(flagsOf(m_touch.injections(), 1), (std::vector<quint32>{0x20006, 0x20006}));
}

TEST_F(TouchOutputPathTest, SwitchingToRawDuringALiftCompletesIt)
{
    start(1, kSmoothed);
    send(0, {{1000, 1000, 4}, {3000, 1000, 4}});
    send(0, {{3000, 1000, 4}});
    ASSERT_EQ(m_pipeline->injector().touchState(0), tcsLIFTING);
    // These are the arguments start() passes for kRaw. The lift begun under smoothing must still
    // get its up, or the contact would stay pressed.
    m_pipeline->setOutputMode(2, 0.8, true);
    m_touch.clear();
    send(0, {{3000, 1000, 4}});
    EXPECT_EQ(flagsOf(m_touch.injections(), 0), std::vector<quint32>{0x40002});
    EXPECT_EQ(m_pipeline->injector().touchState(0), tcsIDLE);
}

TEST_F(TouchOutputPathTest, PartnerWindowGoneMeansSmoothedOutput)
{
    start(1, kRaw);
    m_windows.setMinimized(kPartner, true);
    send(0, {{1000, 1000, 4}});
    EXPECT_EQ(m_pipeline->injector().mode(), 1);
    EXPECT_FALSE(m_pipeline->injector().targetActive());
}

TEST_F(TouchOutputPathTest, WithoutTouchInjectionTheMouseIsEmulated)
{
    struct Case
    {
        bool available, initializes;
        size_t initializeCalls;
    } cases[] = {{false, true, 0}, {true, false, 1}};
    for (const Case &c : cases) {
        m_touch.setInitializeResult(c.initializes);
        const int opened = m_mouse.openCalls();
        // Both cases share the ports, so calls are counted as differences around start().
        const size_t initialized = m_touch.initializeCalls().size();
        start(1, kRaw, c.available);
        EXPECT_FALSE(m_pipeline->windows8Touch());
        EXPECT_EQ(m_touch.initializeCalls().size() - initialized, c.initializeCalls);
        EXPECT_EQ(m_mouse.openCalls() - opened, 1);
        m_mouse.clear();
        // Three frames, because the emulated press comes with the third.
        for (int frame = 0; frame < 3; ++frame)
            send(0, {{1000, 1000, 4}});
        EXPECT_EQ(mouseFlags(m_mouse.events()).front(), 0x8003u);
        EXPECT_TRUE(m_touch.injections().empty());
    }
}

TEST_F(TouchOutputPathTest, MouseEmulationPressesInTheThirdFrameAtTheSecondFramesPosition)
{
    start(1, kRaw, false);
    send(0, {{1000, 1000, 4}});
    send(0, {{1010, 1000, 4}});
    EXPECT_TRUE(m_mouse.events().empty());
    EXPECT_TRUE(m_windows.messages().empty());
    send(0, {{1020, 1000, 4}});
    EXPECT_EQ(mouseFlags(m_mouse.events()), (std::vector<quint32>{0x8003, 0x8001, 0x8001}));
    const auto messages = m_windows.messages();
    ASSERT_EQ(messages.size(), 3u);
    // x goes above the low 16 bits and y into them: 1010 * 65536 + 1000 = 66192360.
    const quintptr at1010 = (quintptr(1010) << 16) | 1000, at1020 = (quintptr(1020) << 16) | 1000;
    EXPECT_EQ(messages[0].wParam, at1010);
    EXPECT_EQ(messages[0].lParam, paDOWN);
    EXPECT_EQ(messages[2].wParam, at1020);
    EXPECT_EQ(messages[2].window, kPartner);

    // Two frames of a contact give nothing at all.
    start(1, kRaw, false);
    // start() clears just the touch port; the events of the first part are still recorded here.
    m_mouse.clear();
    m_windows.clear();
    send(0, {{1000, 1000, 4}});
    send(0, {{1000, 1000, 4}});
    send(0, {});
    EXPECT_TRUE(m_mouse.events().empty());
    EXPECT_TRUE(m_windows.messages().empty());
}
