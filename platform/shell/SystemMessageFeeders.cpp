/*
 * Creates the three feeders on one shared entry, each starting to listen in its own constructor;
 * as children of this object they are deleted with it.
 */
#include "platform/shell/SystemMessageFeeders.h"

#include "platform/shell/EndSessionFeeder.h"
#include "platform/shell/ScreenChangeFeeder.h"
#include "platform/shell/SleepSignalFeeder.h"

namespace platform {

SystemMessageFeeders::SystemMessageFeeders(WindowMessageEntry &sEntry, QObject *parent)
    : QObject(parent), m_psScreens(new ScreenChangeFeeder(sEntry, this)),
      m_psSleep(new SleepSignalFeeder(sEntry, this)), m_psEndSession(new EndSessionFeeder(sEntry, this))
{
}

} // namespace platform
