#include "platform/shell/SharedMemoryInstanceLock.h"

#include <QDebug>

namespace platform {

SharedMemoryInstanceLock::SharedMemoryInstanceLock(const QString &sKey) : m_sMemory(sKey)
{
}

SharedMemoryInstanceLock::~SharedMemoryInstanceLock()
{
    if (m_sMemory.isAttached())
        m_sMemory.detach();
}

InstanceLockResult SharedMemoryInstanceLock::lock()
{
    if (m_sMemory.isAttached())
        return InstanceLockResult::Acquired;
    if (m_sMemory.attach(QSharedMemory::ReadOnly)) {
        // Someone made the segment: a running instance, or one that was killed and left it
        // behind. Detaching removes a segment nobody else is attached to, so creating it again
        // succeeds exactly when its maker is gone.
        m_sMemory.detach();
        const InstanceLockResult eResult = create();
        if (eResult == InstanceLockResult::Acquired)
            qDebug() << "SharedMemoryInstanceLock::lock(): took over a stale lock";
        return eResult;
    }
    if (m_sMemory.error() != QSharedMemory::NotFound) {
        m_sError = m_sMemory.errorString();
        qDebug() << "SharedMemoryInstanceLock::lock(): attach failed:" << m_sError;
        return InstanceLockResult::Failed;
    }
    return create();
}

InstanceLockResult SharedMemoryInstanceLock::create()
{
    if (m_sMemory.create(1, QSharedMemory::ReadWrite)) {
        m_sError.clear();
        return InstanceLockResult::Acquired;
    }
    m_sError = m_sMemory.errorString();
    if (m_sMemory.error() == QSharedMemory::AlreadyExists)
        return InstanceLockResult::HeldByAnother;
    qDebug() << "SharedMemoryInstanceLock::create():" << m_sError;
    return InstanceLockResult::Failed;
}

bool SharedMemoryInstanceLock::isLocked() const
{
    return m_sMemory.isAttached();
}

QString SharedMemoryInstanceLock::errorString() const
{
    return m_sError;
}

} // namespace platform
