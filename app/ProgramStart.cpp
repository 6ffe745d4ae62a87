#include "app/ProgramStart.h"

#include "app/QtTranslation.h"
#include "app/Skylo.h"
#include "control/MessagePrompt.h"
#include "foundation/Edition.h"
#include "foundation/LanguageData.h"
#include "foundation/SkyloUtils.h"
#include "platform/shell/SystemMessageFeeders.h"
#include "platform/shell/WindowMessageEntry.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QSplashScreen>

#include <cstdlib>

namespace {
constexpr int kTextAlreadyRunning = 1; // M2
constexpr int kStartPauseMs = 2000;
} // namespace

int runProgram(QApplication &sApp, const ProgramStartHooks &sHooks)
{
    // The program lives in the notification area: closing the splash or a message box must
    // not end it; only the ordered shutdown does.
    sApp.setQuitOnLastWindowClosed(false);

    Skylo sWindow;
    // The language is known from here on, and every box to come shows Qt's texts in it.
    qttranslation::install(sWindow.getLanguageData()->getLanguageIndex());
    if (sHooks.fnWindowBuilt)
        sHooks.fnWindowBuilt(sWindow);

    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Skylo/icon")));
    const QPixmap sPixmap(QStringLiteral(":/Skylo/splash"));
    QSplashScreen sSplash(sPixmap);
    sSplash.show();
    sSplash.showMessage(QStringLiteral("Loading Resource"), Qt::AlignLeft, Qt::white);
    // Let the window system put the splash up before the blocking work below.
    QApplication::processEvents();

    const QString sTitle = QLatin1String(edition::kProductTitle);
    sWindow.setWindowTitle(sTitle);

    const platform::InstanceLockResult eLock =
        sHooks.fnLock ? sHooks.fnLock() : platform::InstanceLockResult::Acquired;
    if (eLock == platform::InstanceLockResult::HeldByAnother) {
        QMessageBox sBox(QMessageBox::Critical, sTitle,
                         sWindow.getLanguageData()->getMessageText(kTextAlreadyRunning), QMessageBox::Ok);
        messagePrompt().exec(&sBox);
        if (sHooks.fnExitProcess)
            sHooks.fnExitProcess(1);
        else
            std::exit(1);
        return 1;
    }
    // A lock that cannot be made says nothing about another instance: start anyway.
    if (eLock == platform::InstanceLockResult::Failed)
        qDebug() << "main(): no single-instance lock, starting without it";

    platform::SystemMessageFeeders sFeeders(platform::windowMessageEntry());

    SkyloUtils::sleepMs(kStartPauseMs);
    qDebug() << "main() - 1";
    sWindow.hide();
    qDebug() << "main() - 2";
    // finish() would wait for the main window to be exposed, which never happens to it.
    sSplash.close();
    qDebug() << "main() - 3";
    sWindow.initialStart();
    return QApplication::exec();
}
