#include "platform/DisplaySource.h"

#include "platform/QScreenDisplaySource.h"

#include <atomic>

namespace platform {
namespace {

QScreenDisplaySource g_qscreenSource;
std::atomic<DisplaySource *> g_source{nullptr};

} // namespace

DisplaySource &displaySource()
{
    DisplaySource *s = g_source.load(std::memory_order_acquire);
    return s ? *s : g_qscreenSource;
}

void setDisplaySource(DisplaySource *source)
{
    g_source.store(source, std::memory_order_release);
}

} // namespace platform
