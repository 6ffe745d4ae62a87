#include "TouchTestSupport.h"

#include "control/TouchPointsCallback.h"

#include <atomic>
#include <thread>

using namespace touchtest;

class TouchConcurrencyTest : public PipelineTest
{
};

// Both receive threads deliver their modules' packets while the GUI thread flips between raw
// and smoothed output; frames must never interleave (the sanitizer build watches the memory).
TEST_F(TouchConcurrencyTest, TwoModulesAndModeChangesDoNotInterleave)
{
    start(2, kSmoothed);
    registerTouchPipeline(m_pipeline.get());
    constexpr int kFrames = 2000;
    std::atomic<bool> done{false};
    auto module = [&](int nDevNum) {
        for (int f = 0; f < kFrames; ++f) {
            const int x = 500 + (f % 200) * 10;
            const QByteArray bytes =
                f % 50 == 49 ? QByteArray() : packet({{x, 1000, 4}, {x, 2000, 4}, {4000 - x / 2, 500, 4}});
            touchPointsCallback(reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size(),
                                nDevNum);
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
    registerTouchPipeline(nullptr);

    const auto injections = m_touch.injections();
    EXPECT_FALSE(injections.empty());
    for (const auto &injection : injections) {
        ASSERT_TRUE(injection.count == 1 || injection.count == 10);
        for (int i = 0; i < injection.count; ++i) {
            const auto &r = injection.records[i];
            if (r.flags & platform::kPointerInContact) {
                EXPECT_GE(r.x, 0);
                EXPECT_LT(r.x, 9600);
            }
        }
    }
}
