/*
 * Waits on a flag while still delivering events, so that a pending paint can clear it.
 */
#include "control/PaintWait.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

void paintwait::whileSet(QObject *pOwner, const bool *pFlag)
{
    const QPointer<QObject> pAlive(pOwner);
    // pAlive is tested first because pFlag dangles once its owner is deleted.
    for (int pass = 0; pAlive && *pFlag && pass < kMaxPasses; ++pass) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}
