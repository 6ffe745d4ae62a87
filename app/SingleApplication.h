#pragma once

#include "platform/input/WindowPort.h"
#include "platform/shell/InstanceLock.h"

#include <QApplication>

#include <memory>

// The application object: one running instance per user, held by a named lock keyed by
// the product title.
class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    SingleApplication(int &argc, char **argv);
    ~SingleApplication() override;

    // The single-instance test; Acquired when this process now holds the lock.
    platform::InstanceLockResult lock();
    QString lockError() const;

    // A lock named after the product title.
    static std::unique_ptr<platform::InstanceLock> createInstanceLock();

signals:
    // Declared for the main window's connections; nothing emits them.
    void eventData(platform::WindowHandle target, bool bIntel);
    void keyActionSend(unsigned int nKeyActionNo);
    void callClose();

private:
    std::unique_ptr<platform::InstanceLock> m_pLock;
};
