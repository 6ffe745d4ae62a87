// The window messages that drive the system: device changes, suspend and resume, display
// changes, the partner application and the end of the session.
#include "app/DeviceChangeFilter.h"
#include "app/EngineerMode.h"
#include "app/Skylo.h"

#include "app/SkyloTray.h"
#include "control/CalibDlg.h"
#include "control/skylomaincontrol.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/SkyloUtils.h"
#include "platform/notify/DeviceNotifier.h"
#include "platform/shell/WindowMessageEntry.h"

#include <QDebug>

#include <initializer_list>
#include <utility>

bool Skylo::event(QEvent *e)
{
    // The device-notification port's events become WM_DEVICECHANGE through the same door as
    // every other window message.
    if (e->type() == platform::DeviceChangeEvent::eventType()) {
        const auto *pChange = static_cast<platform::DeviceChangeEvent *>(e);
        platform::windowMessageEntry().sendDeviceChange(quintptr(pChange->change()),
                                                        pChange->interfaceName());
        return true;
    }
    return QDialog::event(e);
}

bool Skylo::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    Q_UNUSED(result);
    const platform::WindowMessage *pMessage = platform::WindowMessageEntry::messageOf(eventType, message);
    // Nothing more is served once the shutdown has begun.
    if (pMessage == nullptr || m_psMainControl == nullptr || m_bClosing)
        return false;
    if (pMessage->message == platform::WM_ENDSESSION) {
        endSession(*pMessage);
        return false;
    }
    const bool bSystemChange = pMessage->message == platform::WM_DEVICECHANGE ||
                               pMessage->message == platform::WM_POWERBROADCAST ||
                               pMessage->message == platform::WM_DISPLAYCHANGE;
    if (bSystemChange && m_nCallDepth > 0) {
        // A wait inside a running call dispatched it: reconnecting now would run a second
        // connection inside the first. It is handled once the call has returned, against the
        // state that call left.
        DeferredMessage sDeferred{*pMessage, QString()};
        if (pMessage->message == platform::WM_DEVICECHANGE && pMessage->lParam != 0) {
            const auto *pBroadcast =
                reinterpret_cast<const platform::DeviceBroadcastInterface *>(pMessage->lParam);
            if (pBroadcast->dbch_devicetype != platform::DBT_DEVTYP_DEVICEINTERFACE)
                return false;
            sDeferred.sInterfaceName = pBroadcast->dbcc_name;
        }
        qDebug() << "Skylo::nativeEvent(): deferred" << Qt::hex << pMessage->message << pMessage->wParam;
        m_sDeferredMessages.append(sDeferred);
        return false;
    }
    CallScope sScope(this);
    switch (pMessage->message) {
    case platform::WM_DEVICECHANGE:
        deviceChange(*pMessage);
        break;
    case platform::WM_POWERBROADCAST:
        powerBroadcast(*pMessage);
        break;
    case platform::WM_DISPLAYCHANGE:
        qDebug() << "Skylo::nativeEvent(): WM_DISPLAYCHANGE";
        m_psMainControl->systemStateChange(esysDISPLAY_CHANGE, -1);
        break;
    case platform::WM_RUNNING_APP:
        qDebug() << "Skylo::nativeEvent(): WM_RUNNING_APP:" << pMessage->wParam << pMessage->lParam;
        m_psMainControl->setHandleEventData(platform::WindowHandle(pMessage->wParam), pMessage->lParam != 0);
        break;
    case platform::WM_INTEL_APP:
        qDebug() << "Skylo::nativeEvent(): WM_INTEL_APP:" << pMessage->wParam << pMessage->lParam;
        m_psMainControl->setHandleEventData(0, pMessage->lParam != 0);
        break;
    default:
        break;
    }
    // Qt goes on with every message as usual.
    return false;
}

void Skylo::leaveCall()
{
    if (--m_nCallDepth > 0)
        return;
    if (!m_sDeferredMessages.isEmpty())
        QMetaObject::invokeMethod(this, &Skylo::replayDeferredMessages, Qt::QueuedConnection);
    // A close that waited for this call goes ahead as soon as the event loop turns.
    if (m_bClosePending)
        QMetaObject::invokeMethod(this, &Skylo::retryClose, Qt::QueuedConnection);
}

void Skylo::replayDeferredMessages()
{
    if (m_nCallDepth > 0)
        return; // the next call's end replays them
    const QVector<DeferredMessage> sMessages = std::exchange(m_sDeferredMessages, {});
    platform::WindowMessageEntry &sEntry = platform::windowMessageEntry();
    for (const DeferredMessage &sDeferred : sMessages) {
        if (sDeferred.sMessage.message == platform::WM_DEVICECHANGE && sDeferred.sMessage.lParam != 0)
            sEntry.sendDeviceChange(sDeferred.sMessage.wParam, sDeferred.sInterfaceName);
        else
            sEntry.send(sDeferred.sMessage);
    }
}

void Skylo::deviceChange(const platform::WindowMessage &sMessage)
{
    if (sMessage.wParam != platform::DBT_DEVICEARRIVAL &&
        sMessage.wParam != platform::DBT_DEVICEREMOVECOMPLETE)
        return;
    if (sMessage.lParam == 0)
        return;
    const auto *pBroadcast = reinterpret_cast<const platform::DeviceBroadcastInterface *>(sMessage.lParam);
    if (pBroadcast->dbch_devicetype != platform::DBT_DEVTYP_DEVICEINTERFACE)
        return;
    const QString &sName = pBroadcast->dbcc_name;
    qDebug() << "Skylo::nativeEvent(): WM_DEVICECHANGE"
             << (sMessage.wParam == platform::DBT_DEVICEARRIVAL ? "DBT_DEVICEARRIVAL"
                                                                : "DBT_DEVICEREMOVECOMPLETE")
             << sName;
    if (!isCameraInterfaceName(sName))
        return;

    const quint16 nStored = quint16(m_psDataMgr->getNumOfCamDevice());
    const quint16 nFound = m_psMainControl->getNumberOfCameraDevices();
    qDebug() << "Skylo::nativeEvent(): modules stored" << nStored << "found" << nFound;
    // Equal: the module's other interface, or a change without effect.
    if (nStored == nFound)
        return;
    if (m_psAlignDlg != nullptr)
        m_psAlignDlg->hide();
    m_psTray->hide();
    m_psMainControl->systemStateChange(esysDEVICE_FOUND_OR_REMOVE, -1);
    followConnectionState();
}

void Skylo::powerBroadcast(const platform::WindowMessage &sMessage)
{
    if (sMessage.wParam != platform::PBT_APMSUSPEND && sMessage.wParam != platform::PBT_APMRESUMEAUTOMATIC)
        return;
    qDebug() << "Skylo::nativeEvent()" << Qt::hex << sMessage.message << sMessage.wParam;
    m_psTray->hide();
    if (sMessage.wParam == platform::PBT_APMSUSPEND) {
        m_psMainControl->systemStateChange(esysCHANGE_TO_SLEEP, -1);
        m_psTray->updateConnect(m_psMainControl->isConnected(), false, QString());
        return;
    }
    m_psMainControl->systemStateChange(esysCHANGE_WAKE_UP, -1);
    followConnectionState();
}

void Skylo::followConnectionState()
{
    if (!m_psMainControl->isConnected()) {
        m_psDataMgr->saveNumOfCamDevice();
        m_psMainControl->StopDevice();
        hideOwnedDialogs();
        m_psTray->hide();
        m_psTray->updateConnect(m_psMainControl->isConnected(), true, m_psMainControl->getDeviceName());
        return;
    }
    m_psTray->updateConnect(m_psMainControl->isConnected(), true, m_psMainControl->getDeviceName());
    if (m_psMainControl->isCalibrationNeeded()) {
        m_psDataMgr->setCheckCeiling(false);
        StartWizardMenu();
    }
}

void Skylo::hideOwnedDialogs()
{
    // The controller's calibration window too: a run whose module went away ends at its next step.
    QDialog *pCalibDlg = m_psMainControl != nullptr ? m_psMainControl->m_psCalibDlg : nullptr;
    for (QDialog *pDialog :
         std::initializer_list<QDialog *>{m_psWizardDlg, m_psAlignDlg, m_psEngineerDlg, pCalibDlg})
        if (pDialog != nullptr)
            pDialog->hide();
}

void Skylo::endSession(const platform::WindowMessage &sMessage)
{
    qDebug() << "Skylo::nativeEvent(): WM_ENDSESSION:" << sMessage.wParam << sMessage.lParam;
    // wParam 0: the end of the session was cancelled, and the program goes on.
    if (sMessage.wParam == 0)
        return;
    callClose();
    qDebug() << "WM_ENDSESSION: after callClose()";
    if (m_bClosed)
        SkyloUtils::sleepMs(1000);
}
