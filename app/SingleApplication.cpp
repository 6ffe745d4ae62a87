/*
 * Owns the lock object for the life of the application and forwards lock and lockError to it; the
 * constructor does not call lock itself, so the caller has to.
 */
#include "app/SingleApplication.h"

#include "foundation/Edition.h"
#include "platform/shell/SharedMemoryInstanceLock.h"

#include <QDebug>
#include <QThread>

SingleApplication::SingleApplication(int &argc, char **argv)
    : QApplication(argc, argv), m_pLock(createInstanceLock())
{
    qDebug() << "SingleApplication:" << QThread::currentThreadId();
}

SingleApplication::~SingleApplication() = default;

std::unique_ptr<platform::InstanceLock> SingleApplication::createInstanceLock()
{
    // The title is the key, so programs built with the same title share one lock.
    return std::make_unique<platform::SharedMemoryInstanceLock>(QLatin1String(edition::kProductTitle));
}

platform::InstanceLockResult SingleApplication::lock()
{
    return m_pLock->lock();
}

QString SingleApplication::lockError() const
{
    return m_pLock->errorString();
}
