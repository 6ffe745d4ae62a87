/*
 * Creates the application object, then leaves start-up to runProgram, which reaches it through two
 * hooks: one takes the lock, the other connects the application's signals to the window.
 */
#include "app/ProgramStart.h"
#include "app/SingleApplication.h"
#include "app/Skylo.h"

#include <QDebug>
#include <QThread>

int main(int argc, char *argv[])
{
    SingleApplication app(argc, argv);
    qDebug() << "QThread::idealThreadCount =" << QThread::idealThreadCount();
    QApplication::setApplicationVersion(QStringLiteral("2.0.0.7"));

    ProgramStartHooks hooks;
    // Both hooks capture app by reference; it outlives the runProgram call.
    hooks.fnLock = [&app] { return app.lock(); };
    hooks.fnWindowBuilt = [&app](Skylo &window) {
        QObject::connect(&app, &SingleApplication::eventData, &window, &Skylo::handleEventData);
        QObject::connect(&app, &SingleApplication::keyActionSend, &window, &Skylo::keyActionReception);
        QObject::connect(&app, &SingleApplication::callClose, &window, &Skylo::callClose);
    };
    return runProgram(app, hooks);
}
