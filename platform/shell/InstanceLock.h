#pragma once

#include <QString>

// The single-instance lock: one running program per user.
namespace platform {

enum class InstanceLockResult
{
    Acquired,      // this process now holds the lock
    HeldByAnother, // another running instance holds it
    Failed,        // the lock could not be made for another reason (see errorString)
};

class InstanceLock
{
public:
    virtual ~InstanceLock() = default;
    virtual InstanceLockResult lock() = 0;
    virtual bool isLocked() const = 0;
    virtual QString errorString() const = 0;
};

} // namespace platform
