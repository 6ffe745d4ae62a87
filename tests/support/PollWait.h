#pragma once

#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace testsupport {

// Polls for what another process does (an X server, the program under test); for this
// process's own events use EventLoopWait.
inline bool waitUntil(const std::function<bool()> &fnDone, int nMs)
{
    QElapsedTimer sTimer;
    sTimer.start();
    while (!fnDone()) {
        if (sTimer.elapsed() > nMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace testsupport
