#include "TouchTestSupport.h"

#include "control/TouchPointsCallback.h"

#include <atomic>
#include <thread>

using namespace touchtest;

namespace {

// Notes every injection that starts while another is still under way.
class OverlapCheckingTouchPort : public testsupport::RecordingTouchPort
{
public:
    bool inject(const platform::TouchContactRecord *records, int count) override
    {
        if (m_nBusy.fetch_add(1) != 0)
            ++m_nOverlaps;
        std::this_thread::yield(); // lets an overlapping frame show itself
        const bool ok = RecordingTouchPort::inject(records, count);
        m_nBusy.fetch_sub(1);
        return ok;
    }
    int overlaps() const { return m_nOverlaps.load(); }

private:
    std::atomic<int> m_nBusy{0};
    std::atomic<int> m_nOverlaps{0};
};

} // namespace

class TouchConcurrencyTest : public PipelineTest
{
};

// Both receive threads deliver their modules' packets while the GUI thread flips between raw
// and smoothed output; frames must never overlap (the sanitizer build watches the memory).
TEST_F(TouchConcurrencyTest, TwoModulesAndModeChangesDoNotInterleave)
{
    OverlapCheckingTouchPort touch;
    start(2, kSmoothed);
    auto pipelineInstall = touchCallbackPipeline.install(m_pipeline.get());
    constexpr int kFrames = 2000;
    std::atomic<bool> done{false};
    // The modules keep in step, one packet each per frame, so their packets of a frame arrive
    // together as they do from two cameras.
    std::atomic<int> sent[2] = {{0}, {0}};
    auto module = [&](int nDevNum) {
        for (int f = 0; f < kFrames; ++f) {
            while (sent[1 - nDevNum].load() < f)
                std::this_thread::yield();
            const int x = 500 + (f % 200) * 10;
            const QByteArray bytes =
                f % 50 == 49 ? QByteArray() : packet({{x, 1000, 4}, {x, 2000, 4}, {4000 - x / 2, 500, 4}});
            touchPointsCallback(reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size(),
                                nDevNum);
            sent[nDevNum].store(f + 1);
        }
    };
    std::thread module0(module, 0), module1(module, 1);
    std::thread gui([&] {
        for (int i = 0; !done.load(); ++i)
            m_pipeline->setOutputMode(i % 2 ? 2 : 1, 0.8, true);
    });
    module0.join();
    module1.join();
    done = true;
    gui.join();
    pipelineInstall.reset();

    EXPECT_EQ(touch.overlaps(), 0);
    // Replayed in order, every contact must follow press, moves, lift: frames that overlapped
    // would press a contact twice or move one that is up.
    const auto injections = touch.injections();
    EXPECT_GE(injections.size(), size_t(kFrames) * 9 / 10) << "nearly every frame injects";
    bool down[10] = {};
    int faults = 0;
    for (const auto &injection : injections) {
        ASSERT_TRUE(injection.count == 1 || injection.count == 10);
        for (int i = 0; i < injection.count; ++i) {
            const auto &r = injection.records[i];
            switch (r.flags) {
            case 0x10006:
                faults += down[r.id];
                down[r.id] = true;
                break;
            case 0x20006:
                faults += !down[r.id];
                break;
            case 0x20002:
                faults += down[r.id];
                break;
            case 0x40002:
                down[r.id] = false;
                break;
            }
            if (r.flags & platform::kPointerInContact) {
                EXPECT_GE(r.x, 0);
                EXPECT_LT(r.x, 9600);
            }
        }
    }
    EXPECT_EQ(faults, 0);
}
