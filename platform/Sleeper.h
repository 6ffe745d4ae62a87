#pragma once

#include "platform/Service.h"

// The pause behind every fixed wait of the program. Tests install their own sleeper so
// that a 1000 ms pause costs nothing and can be checked.
namespace platform {

class Sleeper
{
public:
    virtual ~Sleeper() = default;
    virtual void sleepMs(int ms) = 0;
};

// The sleeper in force; the real one (a thread sleep) unless a test installed another.
// Safe from any thread.
extern Service<Sleeper> sleeper;

} // namespace platform
