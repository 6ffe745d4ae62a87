#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

namespace testsupport {

// Runs the event loop until pred holds; false after a generous real-time guard, so a test
// that waits for a queued signal fails instead of hanging.
inline bool waitFor(const std::function<bool()> &pred, int guardMs = 10000)
{
    QElapsedTimer guard;
    guard.start();
    while (!pred()) {
        if (guard.elapsed() > guardMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace testsupport
