#pragma once

#include "platform/shell/InstanceLock.h"

#include <QSharedMemory>

namespace platform {

// A one-byte named shared-memory segment held for the life of the process. A segment whose
// holder was killed outlives it; such a stale segment is taken over instead of refusing to start.
class SharedMemoryInstanceLock : public InstanceLock
{
public:
    explicit SharedMemoryInstanceLock(const QString &sKey);
    ~SharedMemoryInstanceLock() override;

    InstanceLockResult lock() override;
    bool isLocked() const override;
    QString errorString() const override;

private:
    InstanceLockResult create();

    QSharedMemory m_sMemory;
    QString m_sError;
};

} // namespace platform
