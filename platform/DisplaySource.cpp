/*
 * Makes Qt's screens the default display source and derives the primary screen from the order of a
 * source's screens() list.
 */
#include "platform/DisplaySource.h"

#include "platform/QScreenDisplaySource.h"

namespace platform {
namespace {

QScreenDisplaySource g_qscreenSource;

} // namespace

QRect DisplaySource::primaryScreen() const
{
    const QVector<ScreenInfo> all = screens();
    return all.isEmpty() ? QRect() : all.first().geometry;
}

Service<DisplaySource> displaySource{[]() -> DisplaySource * { return &g_qscreenSource; }};

} // namespace platform
