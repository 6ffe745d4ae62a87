#include "control/TouchPointsCallback.h"

#include "control/TouchFramePipeline.h"

#include <atomic>

namespace {

std::atomic<TouchFramePipeline *> g_psMainControl{nullptr};

} // namespace

void touchPointsCallback(const unsigned char *payload, int length, int nDevNum)
{
    if (TouchFramePipeline *pipeline = g_psMainControl.load(std::memory_order_acquire))
        pipeline->receiveTouchPoints(payload, length, nDevNum);
}

void registerTouchPipeline(TouchFramePipeline *pipeline)
{
    g_psMainControl.store(pipeline, std::memory_order_release);
}

TouchFramePipeline *registeredTouchPipeline()
{
    return g_psMainControl.load(std::memory_order_acquire);
}
