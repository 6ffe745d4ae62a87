// Manual calibration: the user touches 16 marks one after another; the module reports each
// mark seen and finished and at the end sends the camera points of all marks in one buffer.
#include "control/skylomaincontrol.h"

#include "calibration/CalibEngineState.h"
#include "calibration/CalibFit.h"
#include "calibration/PatternCenters.h"
#include "control/CalibDlg.h"
#include "control/MCIndexTable.h"
#include "device/CamDevCtrl.h"
#include "device/CamRecords.h"
#include "foundation/CalibPointCount.h"
#include "foundation/SkyloUtils.h"

#include <QDebug>

void skylomaincontrol::startManualActivity(int nDev)
{
    if (!enterCalibrationModule(nDev))
        return;
    if (m_psCalibDlg) {
        m_psCalibDlg->hide();
        m_psCalibDlg->setup(nDev, cpmMANUAL_SCREEN);
        m_psCalibDlg->prepareManualLayout();
        m_psCalibDlg->setCurrentIndex(0);
        m_psCalibDlg->setPenDetected(false);
        m_psCalibDlg->setStepFlag(false);
    }
    if (!showCalibWindow())
        return;
    m_eThreadState = etaMANUAL_CALIBRATION;
    m_psCamDevCtrl->StartRecvThread(false, imageReverse());
    m_eCalibrationState = ecsMANUAL_CAL_CAPTURE_POINT_IMAGE;
    m_psCamDevCtrl->send_mc_start(nDev);
    SkyloUtils::sleepMs(200);
    m_psCamDevCtrl->send_set_image_reverse(imageReverse(), nDev);
    SkyloUtils::sleepMs(200);
    requestMark(0, nDev);
}

void skylomaincontrol::requestMark(int index, int nDev)
{
    m_bMCMarkAwaited = true;
    m_nMCRequestedMark = index;
    m_psCamDevCtrl->send_mc_pattern_start(index, nDev);
}

void skylomaincontrol::slotMCDone()
{
    if (m_eThreadState != etaMANUAL_CALIBRATION || m_eCalibrationState != ecsMANUAL_CAL_CAPTURE_POINT_IMAGE ||
        !m_psCalibDlg || !m_bMCMarkAwaited)
        return;
    // Once the progress is complete the mark is done on this side; a late report of the pen
    // on it must not start the progress again.
    if (m_psCalibDlg->stepFlag()) {
        qDebug() << "skylomaincontrol::slotMCDone(): mark already complete";
        return;
    }
    m_psCalibDlg->setStepFlag(false);
    m_psCalibDlg->setPenDetected(true);
}

// The window's progress on a mark is complete. No mark is requested here: the step flag tells
// slotMCNextStep() to do that when the module's own report arrives.
void skylomaincontrol::slotMCNextStepPointer()
{
    qDebug() << "slotMCNextStepPointer";
    if (m_eThreadState != etaMANUAL_CALIBRATION || m_eCalibrationState != ecsMANUAL_CAL_CAPTURE_POINT_IMAGE ||
        !m_psCalibDlg)
        return;
    m_psCalibDlg->setStepFlag(true);
    m_psCalibDlg->setPenDetected(false);
    m_psCalibDlg->nextIndex();
    m_psCalibDlg->animateForward();
}

// Goes back one mark at the user's wish; on the first mark it does nothing. A report still to come
// for the mark left behind no longer matches the requested one and is dropped.
void skylomaincontrol::slotMCPrevStepPointer(int nDevNum)
{
    if (m_eThreadState != etaMANUAL_CALIBRATION || m_eCalibrationState != ecsMANUAL_CAL_CAPTURE_POINT_IMAGE ||
        !m_psCalibDlg || m_psCalibDlg->currentIndex() <= 0)
        return;
    // While this flag is set slotMCDone() ignores pen reports, so none can start the progress
    // during the animation.
    m_psCalibDlg->setStepFlag(true);
    m_psCalibDlg->setPenDetected(false);
    m_psCalibDlg->prevIndex();
    m_psCalibDlg->animateBackward();
    // Ask for that mark again.
    m_psCalibDlg->setStepFlag(false);
    // Whatever number the window passes, the request goes to the module being calibrated.
    requestMark(m_psCalibDlg->currentIndex(), nDevNum == m_nCalibDev ? nDevNum : m_nCalibDev);
}

void skylomaincontrol::slotMCNextStep(QByteArray payload, int len, int nDevNum)
{
    if (m_eThreadState != etaMANUAL_CALIBRATION || nDevNum != m_nCalibDev || !m_psCalibDlg) {
        qDebug() << "skylomaincontrol::slotMCNextStep(): not awaited" << nDevNum;
        return;
    }
    const int n = nDevNum;
    if (m_eCalibrationState == ecsMANUAL_CAL_CAPTURE_POINT_IMAGE) {
        if (payload.size() < 4 || len == 200)
            return;
        // The module's number is outside input: only one of the window's marks can be awaited.
        const int reported = decodeMcPatternEnd(payload);
        if (reported < 0 || reported >= CalibPointCount[1]) {
            qDebug() << "skylomaincontrol::slotMCNextStep(): mark" << reported << "is none of the"
                     << CalibPointCount[1] << "marks";
            return;
        }
        if (!m_bMCMarkAwaited || reported != m_nMCRequestedMark) {
            qDebug() << "skylomaincontrol::slotMCNextStep(): mark" << reported << "not awaited";
            return;
        }
        if (m_psCalibDlg->stepFlag()) {
            const int i = m_psCalibDlg->currentIndex();
            if (i >= CalibPointCount[1]) {
                m_eCalibrationState = ecsMANUAL_CAL_WAIT_POINT_DATA;
                m_bMCMarkAwaited = false;
                awaitReport();
                m_psCamDevCtrl->send_mc_get_input_point(n);
            } else {
                m_psCalibDlg->setStepFlag(false);
                requestMark(i, n);
            }
            return;
        }
        // The module finished the mark before its progress completed: the same mark again.
        // Nothing is awaited while the repaint runs the event loop.
        m_bMCMarkAwaited = false;
        m_psCalibDlg->setPenDetected(false);
        if (!repaintCalibWindow(cpmKEEP))
            return;
        qDebug().noquote() << QString::asprintf("slotMCNextStep: curidx = %d, m_psCalibDlg->getCount() = %d",
                                                reported, m_psCalibDlg->currentIndex());
        // Going back meanwhile asked for a mark already.
        if (!m_bMCMarkAwaited)
            requestMark(m_psCalibDlg->currentIndex(), n);
        return;
    }
    if (m_eCalibrationState == ecsMANUAL_CAL_WAIT_POINT_DATA && len == 200 && payload.size() == 200)
        fitManualCalibration(payload, n);
}

// Pairs each camera point with its screen mark, fits the parameters and sends them. If the order,
// the points or the fit fail, the module is told to cancel and its run ends with result 0.
void skylomaincontrol::fitManualCalibration(const QByteArray &payload, int n)
{
    calib::clearCalibPointsTweaked();
    const int *table = getMCIndexTable(m_psCalibDlg->m_nCeiling, m_psCalibDlg->m_nRear);
    // The marks are read in the order of the plain mounting, the camera points in that of the
    // actual one.
    const int *order = getMCIndexTable(0, 0);
    const QVector<QPointF> camera = decodeMcInputPoints(payload);
    double tp[kModelParamCount] = {};
    int W = 0, H = 0;
    if (!table || !order || camera.size() < CalibPointCount[1]) {
        // Nothing to fit: the run fails rather than waiting for ever.
        qDebug() << "skylomaincontrol::fitManualCalibration(): no point order";
        calib::calib_success = 0;
    } else {
        const float *marks = m_psCalibDlg->points();
        float targets[2 * kMaxCalibPoints] = {};
        const int count = CalibPointCount[1];
        for (int k = 0; k < count; ++k) {
            // For ceiling 1 and rear 0, k = 1 takes camera point 11 and mark 4, whose x and y are
            // marks[8] and marks[9] and go to targets[2] and targets[3].
            calib::ac_pattern_center_twk[k].x = static_cast<float>(camera[table[k]].x());
            calib::ac_pattern_center_twk[k].y = static_cast<float>(camera[table[k]].y());
            targets[2 * k] = marks[2 * order[k]];
            targets[2 * k + 1] = marks[2 * order[k] + 1];
        }
        m_psCalibDlg->getSize(&W, &H);
        calib::setCalibInformation(targets, count, m_psCalibDlg->m_nCeiling, m_psCalibDlg->m_nRear, W, H,
                                   lensCode(), m_nFwRevision, m_psCalibDlg->m_nPenSelect);
        calib::MC_CallCalcCalibParameter(tp);
        logCalibResult(tp, false);
    }
    if (calib::calib_success)
        sendCalibParameter(tp, W, H, n);
    // Also reached with a good fit whose record was not sent, because sendCalibParameter() cleared
    // the flag.
    if (!calib::calib_success) {
        m_psCamDevCtrl->send_mc_cancel(n);
        StopOrNextCalibration(false, 0, n);
        return;
    }
    // slotCalibReadyEnd() accepts the acknowledgement of a manual run in this state only.
    m_eCalibrationState = ecsMANUAL_CAL_WAIT_PARAMETER_ACK;
    awaitReport();
}

void skylomaincontrol::ChangeMCInputPointOrder(float *, int)
{
    // Declared for the meta-object; nothing connects or calls it.
}
