// Construction, teardown and the system and calibration state machines.
#include "control/skylomaincontrol.h"

#include "control/TouchPointsCallback.h"
#include "control/WaitDlg.h"
#include "device/CamDevCtrl.h"
#include "foundation/ConfigFileRW.h"
#include "platform/DisplaySource.h"

#include <QDebug>
#include <QMessageBox>
#include <QTimer>

skylomaincontrol::skylomaincontrol(ConfigFileRW *dataMgr, LanguageData *langData)
    : QObject(nullptr), m_sTouch(dataMgr)
{
    // Both pointers are borrowed; the destructor does not delete them.
    m_psDataMgr = dataMgr;
    m_psLangData = langData;
    m_psCamDevCtrl = new CamDevCtrl(m_psDataMgr);
    // Set before the pipeline is installed further down; a packet arriving in between finds none
    // and is ignored.
    m_psCamDevCtrl->setTouchPointsCallback(&touchPointsCallback);
    m_psMessageBox = nullptr;

    // The controller listens to its own signals. With Qt's default connection type, an emit on the
    // thread the controller lives in runs the slot before it returns, so the new activity has been
    // handled by the time the emitting function goes on.
    connect(this, &skylomaincontrol::callChangeNextThreadState, this, &skylomaincontrol::threadStateChange);
    connect(this, &skylomaincontrol::callSaveFirmwareParam, this, &skylomaincontrol::FirmwareSave_Param);
    connectDeviceSignals(true);
    m_sTouchInstall = touchCallbackPipeline.install(&m_sTouch);

    m_hPartnerWnd = 0;
    m_bConnectionStatus = false;
    m_eSystemState = esysIDLE_SYS;
    m_eCalibrationState = ecsIDLE_CALIBRATION;
    m_eThreadState = etaNULL;
    m_bCalibCanceled = false;
    m_psDisplayInfo = nullptr;
    m_bCalibrationNeeded = false;
    createCalibDlg(true);
    m_psWaitDlg = new WaitDlg(nullptr);
    resetTracking(0);
    resetTracking(1);
    // Touch injection when the system offers it, else mouse emulation with pen messages.
    m_bWindows8Touch = m_sTouch.windows8Touch();

    m_psTimer = new QTimer(this);
    connect(m_psTimer, &QTimer::timeout, this, &skylomaincontrol::OnTimer);
    // Calls OnTimer() every three seconds until the destructor stops it.
    m_psTimer->start(3000);

    m_nDeviceType[0] = m_nDeviceType[1] = 0;
    m_nFwRevision = 10;
    qDebug() << "skylomaincontrol::skylomaincontrol()";
}

skylomaincontrol::~skylomaincontrol()
{
    // A late touch packet must find no pipeline.
    m_sTouchInstall.reset();
    qDebug() << "skylomaincontrol::~skylomaincontrol()";
    NotifyWait(false);
    // The timer goes early in the teardown so that OnTimer() cannot run against a half-destroyed
    // controller.
    m_psTimer->disconnect();
    m_psTimer->stop();
    delete m_psTimer;
    m_psTimer = nullptr;
    // Called directly, before the device controller is disconnected and deleted below.
    FirmwareSave_Param();
    connectDeviceSignals(false);
    m_psCamDevCtrl->setTouchPointsCallback(nullptr);
    delete m_psCamDevCtrl;
    m_psCamDevCtrl = nullptr;
    delete m_psMessageBox;
    m_psMessageBox = nullptr;
    createCalibDlg(false);
    m_psWaitDlg->hide();
    delete m_psWaitDlg;
    m_psWaitDlg = nullptr;
    delete[] m_psDisplayInfo;
    m_psDisplayInfo = nullptr;
    disconnect(this, &skylomaincontrol::callChangeNextThreadState, this,
               &skylomaincontrol::threadStateChange);
    disconnect(this, &skylomaincontrol::callSaveFirmwareParam, this, &skylomaincontrol::FirmwareSave_Param);
}

void skylomaincontrol::connectDeviceSignals(bool bConnect)
{
    CamDevCtrl *d = m_psCamDevCtrl;
    if (!bConnect) {
        d->disconnect(this);
        return;
    }
    connect(d, &CamDevCtrl::sigSetFWVersion, this, &skylomaincontrol::slotSetFWVersion);
    connect(d, &CamDevCtrl::sigNewFrame, this, &skylomaincontrol::slotNewFrameReceived);
    connect(d, &CamDevCtrl::sigReceiveMask, this, &skylomaincontrol::slotReceiveMask);
    connect(d, &CamDevCtrl::sigDevicesOpening, this, &skylomaincontrol::sigDevicesOpening);
    connect(d, &CamDevCtrl::sigRequestMask, this, &skylomaincontrol::slotRequestMask);
    connect(d, &CamDevCtrl::sigACNewFrame, this, &skylomaincontrol::slotNewACImageReceived);
    // The capture reports come with their code, so each is matched to the step it ends.
    connect(d, &CamDevCtrl::sigACStepReport, this, &skylomaincontrol::slotACStepReport);
    connect(d, &CamDevCtrl::sigMCNextStep, this, &skylomaincontrol::slotMCNextStep);
    connect(d, &CamDevCtrl::sigMCDone, this, &skylomaincontrol::slotMCDone);
    connect(d, &CamDevCtrl::sigCalibReadyEnd, this, &skylomaincontrol::slotCalibReadyEnd);
}

int skylomaincontrol::displayMode() const
{
    return m_psDataMgr->getDisplayMode();
}

int skylomaincontrol::imageReverse() const
{
    const int lens = m_psDataMgr->getLensSelect();
    // Lens settings 0, 1 and 2 give 1; anything else, negative values included, gives 0.
    return (lens >= 0 && lens <= 2) ? 1 : 0;
}

// Entry of the system state machine. True is returned for a deferred event as well, so it does not
// tell the caller that the change has happened; m_eSystemState stays as it was until the event is
// replayed. Only a repeat of the last queued event is dropped: A, A queues one entry, while A, B,
// A queues three, because the order of changes matters.
bool skylomaincontrol::systemStateChange(SYSTEM_STATE e, int nDev)
{
    if (m_nModalDepth > 0) {
        // A message box or the wait overlay is dispatching events: running this now would
        // pull the connection or the activity out from under the sequence that waits.
        if (m_sDeferred.isEmpty() || m_sDeferred.last() != qMakePair(e, nDev))
            m_sDeferred.append(qMakePair(e, nDev));
        qDebug() << "skylomaincontrol::systemStateChange(): deferred" << systemStateName(e) << nDev;
        return true;
    }
    qDebug() << "skylomaincontrol::systemStateChange():" << systemStateName(e) << nDev;
    m_eSystemState = e;
    // Holds m_nStateDepth up until this function returns. Its destructor then runs what was queued
    // meanwhile, and in a nested call it leaves that to the outermost sequence.
    Sequence sequence(this);
    switch (e) {
    case esysCONNECTION_START:
        initDeviceCheck();
        break;
    case esysDEVICE_FOUND_OR_REMOVE:
    case esysCHANGE_WAKE_UP:
        suspendDeviceCheck(e);
        break;
    case esysCHANGE_TO_SLEEP:
        StopDevice();
        m_bConnectionStatus = false;
        break;
    case esysDISPLAY_CHANGE:
        displayChange();
        break;
    case esysUSER_ALIGNMENT_VIEW:
        m_psCamDevCtrl->StopRecvThread();
        emit callChangeNextThreadState(nDev, etaDISPLAY);
        break;
    case esysUSER_START_ANALYSYS_BEFOR_TRACKING:
        // Without a calibration for the current display mode only the state is recorded; no
        // activity is started.
        if (isDeviceCalibrated(displayMode()))
            systemStateCalbrationChange(nDev, ecsIDLE_CALIBRATION);
        break;
    case esysIDLE_SYS:
        systemStateCalbrationChange(nDev, ecsIDLE_CALIBRATION);
        break;
    case esysUSER_MANUAL_CAL_START:
    case esysUSER_AUTO_CAL_START:
        closeMessageBox();
        // Only a fresh start clears the results. The next-device and point-image cases below leave
        // them alone, so the first module's result survives while the second is calibrated.
        m_nCalibResult[0] = m_nCalibResult[1] = 0;
        startCalibration(e, nDev);
        break;
    case esysUSER_MANUAL_CAL_POINT_IMAGE:
        startCalibration(e, nDev);
        break;
    case esysUSER_MANUAL_CAL_START_NEXT_DEVICE:
    case esysUSER_AUTO_CAL_START_NEXT_DEVICE:
        // nDev is the module before the one to calibrate: 0 starts module 1.
        startCalibration(e, nDev + 1);
        break;
    default:
        break;
    }
    return true;
}

void skylomaincontrol::startCalibration(SYSTEM_STATE e, int nDev)
{
    const bool manual = e == esysUSER_MANUAL_CAL_START || e == esysUSER_MANUAL_CAL_POINT_IMAGE ||
                        e == esysUSER_MANUAL_CAL_START_NEXT_DEVICE;
    const CALIBRATION_STATE cs = manual ? ecsMANUAL_CAL_CAPTURE_POINT_IMAGE : ecsAUTO_CAL_CAPTURE_BLACK_IMAGE;
    qDebug() << "skylomaincontrol::systemStateCalbrationChange():" << calibrationStateName(cs) << nDev;
    // The next module goes on with the run; every other start begins a new one, in which
    // nothing of an older run goes on.
    if (e != esysUSER_MANUAL_CAL_START_NEXT_DEVICE && e != esysUSER_AUTO_CAL_START_NEXT_DEVICE)
        endCalibrationRun();
    m_eCalibrationState = cs;
    m_psCamDevCtrl->StopRecvThread();
    emit callChangeNextThreadState(nDev, manual ? etaMANUAL_CALIBRATION : etaAUTO_CALIBRATION);
}

void skylomaincontrol::systemStateCalbrationChange(int nDev, CALIBRATION_STATE e)
{
    qDebug() << "skylomaincontrol::systemStateCalbrationChange():" << calibrationStateName(e) << nDev;
    m_eCalibrationState = e;
    Sequence sequence(this);
    switch (e) {
    case ecsIDLE_CALIBRATION: {
        NotifyWait(true);
        // From here until the emit below no frame may run, because the injector's screen size is
        // set in between and that is allowed only while the receive threads are stopped.
        m_psCamDevCtrl->StopRecvThread();
        QSize size;
        const platform::DisplaySource &displays = platform::displaySource();
        // A single monitor's size is read from the display source; otherwise the first display
        // entry supplies it, checked first because the array starts out null.
        if (displays.monitorCount() == 1) {
            const QVector<platform::ScreenInfo> screens = displays.screens();
            if (!screens.isEmpty())
                size = screens.first().geometry.size();
        } else if (m_psDisplayInfo && m_nDisplayInfoCount > 0) {
            size = m_psDisplayInfo[0].sDisplayRect.size();
        }
        m_sTouch.injector().setScreenSize(size.width(), size.height());
        emit callChangeNextThreadState(nDev, etaTRACKING);
        break;
    }
    case ecsMANUAL_CAL_CAPTURE_POINT_IMAGE:
        m_psCamDevCtrl->StopRecvThread();
        emit callChangeNextThreadState(nDev, etaMANUAL_CALIBRATION);
        break;
    case ecsAUTO_CAL_CAPTURE_BLACK_IMAGE:
        m_psCamDevCtrl->StopRecvThread();
        emit callChangeNextThreadState(nDev, etaAUTO_CALIBRATION);
        break;
    default:
        break;
    }
}

void skylomaincontrol::leaveModal()
{
    // The count drops before the replay, or runDeferred() would return at once. If a sequence is
    // still open, as when a message box closes in the middle of a state change, the replay waits
    // for that sequence's destructor.
    --m_nModalDepth;
    runDeferred();
}

void skylomaincontrol::runDeferred()
{
    // Only once nothing waits any more and the sequence that waited has returned.
    if (m_nModalDepth > 0 || m_nStateDepth > 0 || m_bRunningDeferred)
        return;
    // Each replayed systemStateChange() ends in a Sequence destructor that calls back into this
    // function. The flag makes that inner call return, so the queue is drained by this one loop,
    // in order, and not by recursion.
    m_bRunningDeferred = true;
    // The modal count is checked again on each pass; if it is raised, the remaining events stay
    // queued for a later leaveModal().
    while (!m_sDeferred.isEmpty() && m_nModalDepth == 0) {
        // Taken off the queue before it runs, so events appended during the replay are picked up
        // by later passes.
        const QPair<SYSTEM_STATE, int> next = m_sDeferred.takeFirst();
        systemStateChange(next.first, next.second);
    }
    m_bRunningDeferred = false;
}
