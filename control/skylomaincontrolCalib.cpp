// Calibration sequencing: starting a run, the calibration window, ending one module's run,
// cancelling, and the time-out of a module that stops reporting.
#include "control/skylomaincontrol.h"

#include "calibration/CalibEngineState.h"
#include "calibration/CalibFit.h"
#include "control/CalibDlg.h"
#include "control/MCIndexTable.h"
#include "device/CamDevCtrl.h"
#include "foundation/CalibPointCount.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/LanguageData.h"
#include "platform/Clock.h"

#include <QDebug>

namespace {

// Each row is a different order of the same sixteen indices 0 to 15, and getMCIndexTable chooses
// the row. Row 0 steps by four (0, 4, 8, 12, then 1, 5, 9, 13). Row 1 reverses each group of four
// in row 0, row 2 is row 0 read backwards, and row 3 is row 1 read backwards. An edit to one row
// has to keep it a full permutation.
const int kMCIndexTable[4][16] = {
    {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15},
    {12, 8, 4, 0, 13, 9, 5, 1, 14, 10, 6, 2, 15, 11, 7, 3},
    {15, 11, 7, 3, 14, 10, 6, 2, 13, 9, 5, 1, 12, 8, 4, 0},
    {3, 7, 11, 15, 2, 6, 10, 14, 1, 5, 9, 13, 0, 4, 8, 12},
};

} // namespace

// Returns a pointer to sixteen ints in static storage, so the caller must not free it. The result
// is null when the manual point count is not 16 or a flag is neither 0 nor 1, so it has to be
// tested before use.
const int *getMCIndexTable(int ceiling, int rear)
{
    if (CalibPointCount[1] != 16 || (ceiling != 0 && ceiling != 1) || (rear != 0 && rear != 1))
        return nullptr;
    // Ceiling is the high bit and rear the low one: ceiling 1 with rear 0 gives row 2, which
    // begins 15, 11, 7, 3.
    return kMCIndexTable[ceiling * 2 + rear];
}

// Shifts the lens selection up by one so that 0 can stand for a selection out of range: 0, 1, 2
// become 1, 2, 3, while -1 or 3 becomes 0.
int skylomaincontrol::lensCode() const
{
    const int lens = m_psDataMgr->getLensSelect();
    return (lens >= 0 && lens <= 2) ? lens + 1 : 0;
}

bool skylomaincontrol::prepareCalibration()
{
    // A module of no known type calibrates silently not at all; two must be of one type.
    const int count = m_psDataMgr->getNumOfCamDevice();
    // With one module only slot 0 is looked at, because slot 1 says nothing then. Any other count,
    // zero included, needs a known type in both slots.
    if (count == 1 ? m_nDeviceType[0] == 0 : (m_nDeviceType[0] == 0 || m_nDeviceType[1] == 0))
        return false;
    if (count != 1 && m_nDeviceType[0] != m_nDeviceType[1]) {
        showMessageBox("Please connect two projectors of same type.");
        return false;
    }
    // The engine mode is set from the first module's type alone, which is why two differing types
    // were refused above.
    m_psCamDevCtrl->setCalibMode(m_nDeviceType[0], lensCode());
    return true;
}

void skylomaincontrol::startAutoCalibration()
{
    if (!prepareCalibration())
        return;
    // Cancelling leaves this flag set, so it has to be cleared here; otherwise the first
    // calibRunGoesOn of the new run would cancel it at once.
    m_bCalibCanceled = false;
    systemStateChange(esysUSER_AUTO_CAL_START, 0);
}

void skylomaincontrol::startManualCalibration()
{
    if (!prepareCalibration())
        return;
    // Without a point order (no manual grid for this lens) the marks could be touched but never
    // fitted: refuse before anything is shown.
    if (!getMCIndexTable(m_psDataMgr->getCheckCeiling() ? 1 : 0, m_psDataMgr->getCheckRear() ? 1 : 0)) {
        qDebug() << "skylomaincontrol::startManualCalibration(): no manual grid for lens code" << lensCode();
        showMessageBox(m_psLangData->getMessageText(13));
        return;
    }
    m_bCalibCanceled = false;
    systemStateChange(esysUSER_MANUAL_CAL_START, 0);
}

// Makes the window and wires its three signals, or takes it down again. The window has no parent
// widget, so this class owns it and must delete it.
void skylomaincontrol::createCalibDlg(bool create)
{
    if (create) {
        m_psCalibDlg = new CalibDlg(nullptr, m_psDataMgr, m_psLangData);
        connect(m_psCalibDlg, SIGNAL(calDlgWorkingDone(int)), this, SLOT(calDlgWorkingDone(int)));
        connect(m_psCalibDlg, SIGNAL(sigMCNextStepPointer()), this, SLOT(slotMCNextStepPointer()));
        connect(m_psCalibDlg, SIGNAL(sigMCPrevStepPointer(int)), this, SLOT(slotMCPrevStepPointer(int)));
        return;
    }
    if (!m_psCalibDlg)
        return;
    // Disconnected before hiding and deleting, so that nothing the window emits on its way out
    // reaches calDlgWorkingDone, which would treat it as a cancel.
    disconnect(m_psCalibDlg, SIGNAL(calDlgWorkingDone(int)), this, SLOT(calDlgWorkingDone(int)));
    disconnect(m_psCalibDlg, SIGNAL(sigMCNextStepPointer()), this, SLOT(slotMCNextStepPointer()));
    disconnect(m_psCalibDlg, SIGNAL(sigMCPrevStepPointer(int)), this, SLOT(slotMCPrevStepPointer(int)));
    m_psCalibDlg->hide();
    delete m_psCalibDlg;
    // The other methods test this pointer to learn whether there is a window, so it must not keep
    // the address of the deleted one.
    m_psCalibDlg = nullptr;
}

// Hiding is more than cosmetic: while a run is active, calibRunGoesOn and the automatic steps read
// a hidden window as a cancel.
void skylomaincontrol::hideCalibDlg()
{
    if (m_psCalibDlg)
        m_psCalibDlg->hide();
}

// Ends the bookkeeping of a run without touching the threads or the window. The new run number
// invalidates the copies held by showCalibWindow and repaintCalibWindow: a step that noted 7 finds
// 8 and gives up. Module -1 matches no real module, so late automatic reports are dropped.
void skylomaincontrol::endCalibrationRun()
{
    ++m_nCalibRun;
    m_nCalibDev = -1;
    m_bMCMarkAwaited = false;
    m_eCalibrationState = ecsIDLE_CALIBRATION;
}

void skylomaincontrol::cancelCalibrationRun()
{
    // The run is closed first, so that whatever arrives while the receive threads stop no longer
    // finds a calibration state to advance.
    endCalibrationRun();
    StopDevice();
    if (isDeviceCalibrated(displayMode()))
        systemStateChange(esysUSER_START_ANALYSYS_BEFOR_TRACKING, 0);
    else
        hideCalibDlg();
}

// Either sign is enough, since the two change at different moments: endCalibrationRun makes the
// state idle while the activity remains until StopDevice resets it.
bool skylomaincontrol::isCalibrating() const
{
    return m_eCalibrationState != ecsIDLE_CALIBRATION || m_eThreadState == etaAUTO_CALIBRATION ||
           m_eThreadState == etaMANUAL_CALIBRATION;
}

// Unlike cancelCalibrationRun, this neither stops the receive threads nor returns to tracking;
// both are left to the caller.
void skylomaincontrol::abortCalibration()
{
    if (!isCalibrating())
        return;
    qDebug() << "skylomaincontrol::abortCalibration():" << m_nCalibDev
             << calibrationStateName(m_eCalibrationState) << m_eCalibrationState;
    endCalibrationRun();
    hideCalibDlg();
}

bool skylomaincontrol::enterCalibrationModule(int nDev)
{
    // At most two modules are calibrated, whatever the count says: with three reported, numbers 0
    // and 1 pass and 2 is refused. On refusal the run is already cancelled, so the caller only has
    // to return.
    const int count = qMin(m_psDataMgr->getNumOfCamDevice(), 2);
    if (nDev < 0 || nDev >= count) {
        qDebug() << "skylomaincontrol::enterCalibrationModule(): no module" << nDev << "of" << count;
        cancelCalibrationRun();
        return false;
    }
    m_nCalibDev = nDev;
    return true;
}

bool skylomaincontrol::calibRunGoesOn(unsigned run)
{
    // This test comes first and only returns: whoever ended the run has already cleaned up, and
    // cancelling again would stop the activity started since then.
    if (run != m_nCalibRun) {
        qDebug() << "skylomaincontrol::calibRunGoesOn(): the run ended meanwhile";
        return false;
    }
    if (m_bCalibCanceled || !m_psCalibDlg || m_psCalibDlg->isHidden()) {
        qDebug() << "skylomaincontrol::calibRunGoesOn(): the run was cancelled meanwhile" << m_nCalibDev;
        cancelCalibrationRun();
        return false;
    }
    return true;
}

bool skylomaincontrol::showCalibWindow()
{
    // The number is noted before the call, because the run may end while the window is being
    // shown. Read afterwards, it would match even then.
    const unsigned run = m_nCalibRun;
    if (m_psCalibDlg)
        m_psCalibDlg->showCalib();
    return calibRunGoesOn(run);
}

bool skylomaincontrol::repaintCalibWindow(CalibPaintMode mode)
{
    const unsigned run = m_nCalibRun;
    if (m_psCalibDlg)
        m_psCalibDlg->setPaintMode(mode);
    return calibRunGoesOn(run);
}

// Restarts the time-out. It is called right before each command that expects an answer, so the
// limit applies to a single step and not to the whole run.
void skylomaincontrol::awaitReport()
{
    m_nAwaitSinceMs = platform::clock().nowMs();
}

bool skylomaincontrol::awaitingReport() const
{
    // Every calibration state but the marks waits on the module; the marks wait on the user.
    if (m_eThreadState != etaAUTO_CALIBRATION && m_eThreadState != etaMANUAL_CALIBRATION)
        return false;
    return m_eCalibrationState != ecsIDLE_CALIBRATION &&
           m_eCalibrationState != ecsMANUAL_CAL_CAPTURE_POINT_IMAGE;
}

void skylomaincontrol::OnTimer()
{
    if (!awaitingReport() || platform::clock().nowMs() - m_nAwaitSinceMs < kCalibReportTimeoutMs)
        return;
    const bool bAuto = m_eThreadState == etaAUTO_CALIBRATION;
    const int n = m_nCalibDev;
    qDebug() << "skylomaincontrol::OnTimer(): no report from module" << n << "in"
             << calibrationStateName(m_eCalibrationState) << m_eCalibrationState;
    // In a manual run the module is told to give up before the run moves on; an automatic run
    // sends no such command.
    if (!bAuto)
        m_psCamDevCtrl->send_mc_cancel(n);
    // Result 0 records a failure of this module only: if module 0 of two falls silent, module 1
    // still gets its turn. After a cancel the same call ends the whole run instead.
    StopOrNextCalibration(bAuto, 0, n);
}

// Every finished module, good or failed, comes through here. It stores the result, then either
// closes the run after the last module or asks for the next one.
void skylomaincontrol::StopOrNextCalibration(bool bAuto, int result, int nDev)
{
    if (m_bCalibCanceled) {
        qDebug() << "skylomaincontrol::StopOrNextCalibration(): AutoCalib Canceled" << nDev;
        cancelCalibrationRun();
        return;
    }
    const int count = m_psDataMgr->getNumOfCamDevice();
    if (nDev < 0 || nDev >= qMin(count, 2)) {
        // No such module: there is no next one to choose.
        qDebug() << "StopOrNextCalibration: no module" << nDev << "of" << count;
        cancelCalibrationRun();
        return;
    }
    qDebug() << "StopOrNextCalibration:" << nDev << "bAuto =" << bAuto << "result =" << result;
    m_nCalibResult[nDev] = result;
    if (nDev + 1 >= count) {
        endCalibrationRun();
        hideCalibDlg();
        systemStateCalbrationChange(nDev, ecsIDLE_CALIBRATION);
        // One failure among two modules fails the whole: results 1 and 0 bring up the message
        // although module 0 was calibrated.
        const bool failed =
            count == 1 ? m_nCalibResult[0] == 0 : (m_nCalibResult[0] == 0 || m_nCalibResult[1] == 0);
        if (failed) {
            NotifyWait(false);
            showMessageBox(m_psLangData->getMessageText(13));
        }
        return;
    }
    // The number handed over is that of the module just finished, not of the next one.
    systemStateChange(bAuto ? esysUSER_AUTO_CAL_START_NEXT_DEVICE : esysUSER_MANUAL_CAL_START_NEXT_DEVICE,
                      nDev);
}

void skylomaincontrol::calDlgWorkingDone(int devNum)
{
    if (m_eThreadState == etaAUTO_CALIBRATION && m_eCalibrationState != ecsIDLE_CALIBRATION) {
        // The module is busy with a capture or a transfer: its next report ends the run (or
        // the report time-out, when it never comes); a step that waits for a repaint ends it
        // when the wait returns.
        qDebug() << "skylomaincontrol::calDlgWorkingDone(): canceled:" << devNum << m_eCalibrationState;
        m_bCalibCanceled = true;
        return;
    }
    // Nothing is awaited from an automatic step here, so the run can be ended at once.
    cancelCalibrationRun();
}

// Needs an existing calibration window, whose ceiling and rear settings go into the record. There
// is no return value: a refusal shows only as calib_success becoming 0, so callers must test it
// again afterwards.
void skylomaincontrol::sendCalibParameter(const double *tp, int width, int height, int nDev)
{
    const int th = calib::calcYThreshold(tp, width, height);
    if (th < 0) {
        // No camera row sees the top of the screen: the module could not track with it.
        qDebug() << "skylomaincontrol::sendCalibParameter(): no camera row for the top of the window";
        calib::calib_success = 0;
        return;
    }
    m_psCamDevCtrl->send_set_calib_parameter(
        tp, static_cast<uchar>(m_psCalibDlg->m_nCeiling), static_cast<uchar>(m_psCalibDlg->m_nRear),
        static_cast<short>(width), static_cast<short>(height), lensCode(), static_cast<uchar>(imageReverse()),
        false, 0, nullptr, true, th, th, nDev, m_nFwRevision);
}

void skylomaincontrol::logCalibResult(const double *tp, bool automatic)
{
    qDebug().noquote() << QString::asprintf("calib_success = %d", calib::calib_success);
    qDebug().noquote() << "-- tp --";
    for (int i = 0; i < kModelParamCount; ++i)
        qDebug().noquote() << QString::asprintf("m_tp[%2d] = %e;", i, tp[i]);
    qDebug().noquote() << QString::asprintf("ac_loop = %d", calib::ac_loop);
    qDebug().noquote() << QString::asprintf("ac_sse  = %f", calib::ac_sse);
    // Clamped to the size of the point arrays, so an odd count cannot make the loops read past
    // their end.
    const int count = qBound(0, CalibPointCount[automatic ? 0 : 1], kMaxCalibPoints);
    if (automatic) {
        qDebug().noquote() << "-- ac_pattern_center_org --";
        for (int k = 0; k < count; ++k)
            qDebug().noquote() << QString::asprintf("%2d: %.2f, %.2f", k, calib::ac_pattern_center_org[k].x,
                                                    calib::ac_pattern_center_org[k].y);
    }
    qDebug().noquote() << "-- ac_pattern_center_twk --";
    for (int k = 0; k < count; ++k)
        qDebug().noquote() << QString::asprintf("%2d: %.2f, %.2f", k, calib::ac_pattern_center_twk[k].x,
                                                calib::ac_pattern_center_twk[k].y);
}
