#include "platform/DisplaySource.h"

#include "platform/QScreenDisplaySource.h"

namespace platform {
namespace {

QScreenDisplaySource g_qscreenSource;

} // namespace

Service<DisplaySource> displaySource{[]() -> DisplaySource * { return &g_qscreenSource; }};

} // namespace platform
