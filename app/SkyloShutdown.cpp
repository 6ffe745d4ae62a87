// Closing: the tray's Exit, the wizard's Cancel in its first-run mode, and the session end.
#include "app/Skylo.h"
#include "control/skylomaincontrol.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/SkyloUtils.h"
#include "platform/shell/GlobalShortcut.h"
#include "platform/shell/KeyboardHook.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QThread>

namespace {
// The level of the program's own event loop; anything deeper is a message box, a modal
// dialog or the wait overlay waiting inside a call.
constexpr int kMainLoopLevel = 1;
} // namespace

bool Skylo::isInsideCall() const
{
    return m_bStarting || m_nCallDepth > 0 || QThread::currentThread()->loopLevel() > kMainLoopLevel;
}

void Skylo::callClose()
{
    if (m_bClosing || m_bClosed)
        return;
    // A calibration ends first: its waits return and it asks for nothing more, so the call
    // that runs it comes back.
    if (m_psMainControl != nullptr)
        m_psMainControl->abortCalibration();
    if (isInsideCall()) {
        // Deleting the controller now would pull it out from under the call that waits;
        // close once that call has returned, and end a pending message box so it returns.
        if (!m_bClosePending) {
            qDebug() << "Skylo::callClose(): deferred until the running call returns";
            m_bClosePending = true;
            m_sCloseRetry.start();
            if (m_psMainControl != nullptr)
                m_psMainControl->closeMessageBox();
        }
        return;
    }
    close();
}

void Skylo::retryClose()
{
    if (!m_bClosePending || isInsideCall())
        return;
    m_sCloseRetry.stop();
    m_bClosePending = false;
    close();
}

void Skylo::releaseHookAndShortcut()
{
    if (m_bHookLoaded) {
        m_pKeybdHook->killHook();
        // The library itself stays loaded: it is never unloaded.
        m_bHookLoaded = false;
    }
    if (m_psShortcut != nullptr) {
        disconnect(m_psShortcut, nullptr, this, nullptr);
        delete m_psShortcut;
        m_psShortcut = nullptr;
    }
}

void Skylo::closeEvent(QCloseEvent *event)
{
    if (m_bClosed) {
        event->accept();
        return;
    }
    qDebug() << "Skylo::closeEvent()";
    m_bClosing = true;
    m_sCloseRetry.stop();
    m_bClosePending = false;
    releaseHookAndShortcut();
    setupMainControl(false);
    tearDownDialogs();
    setupTray(false);
    m_psDataMgr->setNumOfCamDevice(0);
    m_psDataMgr->saveNumOfCamDevice();
    SkyloUtils::sleepMs(100);
    m_bClosing = false;
    m_bClosed = true;
    event->accept();
    QCoreApplication::exit(0);
}
