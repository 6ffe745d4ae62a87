// Automatic calibration: black, white and pattern screens, the three captured frames, the
// engine and the parameter record, one module after the other.
#include "control/skylomaincontrol.h"

#include "calibration/CalibEngineState.h"
#include "calibration/CalibFit.h"
#include "calibration/PatternCenters.h"
#include "calibration/PatternImage.h"
#include "control/CalibDlg.h"
#include "device/CamDevCtrl.h"
#include "device/CamPacket.h"
#include "foundation/CalibPointCount.h"
#include "foundation/SkyloUtils.h"
#include "platform/Clock.h"

#include <QDebug>

#include <cstring>

namespace {

constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 720;
// copyFrameToImage checks a buffer against kCalibImageSize but reads it by width and height. Both
// must give 921600 bytes, or the row copy would run past the buffer.
static_assert(kCalibImageSize == kFrameWidth * kFrameHeight, "calibration frames are 1280 by 720 grey");

// Maps the image ids to the indices of m_bFrameReceived: 101 to 0, 102 to 1, and anything else, in
// practice 103, to 2.
int frameSlot(int imageId)
{
    return imageId == 101 ? 0 : imageId == 102 ? 1 : 2;
}

} // namespace

// Runs once per module, called from threadStateChange after StopDevice has stopped the threads and
// hidden the window. It shows the black screen, starts receiving and asks for the black capture;
// the slots below drive the rest.
void skylomaincontrol::startAutoActivity(int nDev)
{
    if (!enterCalibrationModule(nDev))
        return;
    // Frames of the previous module are still in the images, so without this reset
    // computeAutoCalibration would accept them for this one.
    for (bool &received : m_bFrameReceived)
        received = false;
    m_nACImageId = 0;
    if (m_psCalibDlg) {
        m_psCalibDlg->hide();
        m_psCalibDlg->setup(nDev, cpmBLACK);
        m_psCalibDlg->prepareAutoLayout();
    }
    // The activity is not yet automatic calibration here, so closing the window now makes
    // calDlgWorkingDone cancel at once, and the changed run number is noticed on return.
    if (!showCalibWindow())
        return;
    m_eThreadState = etaAUTO_CALIBRATION;
    // Receiving starts before the first command goes out, otherwise the module's answer could be
    // missed.
    m_psCamDevCtrl->StartRecvThread(false, imageReverse());
    m_eCalibrationState = ecsAUTO_CAL_CAPTURE_BLACK_IMAGE;
    SkyloUtils::sleepMs(200);
    m_psCamDevCtrl->send_set_image_reverse(imageReverse(), nDev);
    SkyloUtils::sleepMs(200);
    // Set after the pauses, so their 400 ms do not count against the module's time to answer.
    awaitReport();
    m_psCamDevCtrl->send_ac_black_start(lensCode(), nDev, m_nFwRevision);
}

// Lets a capture report through only from the module being calibrated and only in the matching
// capture state. A repeated black report, for instance, finds the state already at waiting for the
// black image and is ignored.
void skylomaincontrol::slotACStepReport(int code, int nDevNum)
{
    if (m_eThreadState != etaAUTO_CALIBRATION || nDevNum != m_nCalibDev) {
        qDebug() << "skylomaincontrol::slotACStepReport(): not awaited" << Qt::hex << code << Qt::dec
                 << nDevNum;
        return;
    }
    // After a cancel, or with the window gone, any report of the module ends its run.
    const bool ending = m_bCalibCanceled || !m_psCalibDlg || m_psCalibDlg->isHidden();
    const bool expected =
        (m_eCalibrationState == ecsAUTO_CAL_CAPTURE_BLACK_IMAGE && code == RES_AC_BLACK_END) ||
        (m_eCalibrationState == ecsAUTO_CAL_CAPTURE_WHITE_IMAGE && code == RES_AC_WHITE_END) ||
        (m_eCalibrationState == ecsAUTO_CAL_CAPTURE_PATTERN_IMAGE && code == RES_AC_PATTERN_END);
    if (!ending && !expected) {
        qDebug() << "skylomaincontrol::slotACStepReport(): ignored" << Qt::hex << code << Qt::dec << "in"
                 << m_eCalibrationState;
        return;
    }
    slotACNextStep(nDevNum);
}

// Takes a frame only when the state and the requested image id agree, stores it and moves on. When
// the run is ending the frame is not stored, and slotACNextStep does the cancelling.
void skylomaincontrol::slotNewACImageReceived(QByteArray frame, int nDevNum)
{
    if (m_eThreadState != etaAUTO_CALIBRATION || nDevNum != m_nCalibDev) {
        qDebug() << "skylomaincontrol::slotNewACImageReceived(): not awaited" << nDevNum;
        return;
    }
    const bool ending = m_bCalibCanceled || !m_psCalibDlg || m_psCalibDlg->isHidden();
    const bool expected = (m_eCalibrationState == ecsAUTO_CAL_WAIT_BLACK_IMAGE && m_nACImageId == 101) ||
                          (m_eCalibrationState == ecsAUTO_CAL_WAIT_WHITE_IMAGE && m_nACImageId == 102) ||
                          (m_eCalibrationState == ecsAUTO_CAL_WAIT_PATTERN_IMAGE && m_nACImageId == 103);
    if (!ending && !expected) {
        qDebug() << "skylomaincontrol::slotNewACImageReceived(): ignored in" << m_eCalibrationState;
        return;
    }
    if (!ending) {
        if (frame.size() != kCalibImageSize) {
            // The engine works on whole 1280 by 720 frames only.
            qDebug() << "skylomaincontrol::slotNewACImageReceived(): frame of" << frame.size() << "bytes";
            // A frame of the wrong size fails this module only; a second module is still
            // calibrated.
            StopOrNextCalibration(true, 0, nDevNum);
            return;
        }
        const int slot = frameSlot(m_nACImageId);
        cv::Mat &image = slot == 0 ? m_pImgBlack : slot == 1 ? m_pImgWhite : m_pImgPattern;
        copyFrameToImage(reinterpret_cast<const unsigned char *>(frame.constData()), frame.size(), image);
        // Set only after the copy, since computeAutoCalibration relies on this flag and not on the
        // image's contents.
        m_bFrameReceived[slot] = true;
    }
    slotACNextStep(nDevNum);
}

// Makes a deep copy, so the image does not depend on the received byte array, which goes away
// after the slot returns.
void skylomaincontrol::copyFrameToImage(const unsigned char *buf, int size, cv::Mat &image)
{
    if (!buf || size != kCalibImageSize)
        return;
    image.create(kFrameHeight, kFrameWidth, CV_8UC1);
    // Copied row by row because the rows of a cv::Mat may be padded; in the buffer they are
    // packed, so row 2 begins at byte 2560.
    for (int r = 0; r < kFrameHeight; ++r)
        std::memcpy(image.ptr<uchar>(r), buf + r * kFrameWidth, kFrameWidth);
}

// Advances the run by one step per report or frame. Each of the three images passes through a
// capture state, left on the module's report, and a wait state, left when the frame arrives. The
// screen for the next capture is painted while the current image is still to be fetched.
void skylomaincontrol::slotACNextStep(int nDevNum)
{
    if (m_bCalibCanceled || !m_psCalibDlg || m_psCalibDlg->isHidden()) {
        if (m_bCalibCanceled)
            qDebug() << "skylomaincontrol::slotACNextStep(): AutoCalib Canceled" << nDevNum;
        else
            qDebug() << "skylomaincontrol::slotACNextStep(): CalibDlg is hidden, maybe AutoCalib Canceled"
                     << nDevNum;
        cancelCalibrationRun();
        return;
    }
    const int n = nDevNum;
    // Taken on entry, so the time passed on below runs from the finished repaint to the arrival of
    // the frame: a repaint done at 5000 and a frame at 5350 give 350 ms.
    const int64_t now = platform::clock().nowMs();
    switch (m_eCalibrationState) {
    case ecsAUTO_CAL_CAPTURE_BLACK_IMAGE:
        // The next state first: the repaint below runs the event loop, and a report queued
        // meanwhile must meet the state it belongs to.
        m_eCalibrationState = ecsAUTO_CAL_WAIT_BLACK_IMAGE;
        m_nACImageId = 101;
        // On false the run has already ended or been cancelled, and a new activity may be running,
        // so nothing more may be changed or sent here.
        if (!repaintCalibWindow(cpmWHITE))
            return;
        // Read again after the repaint, because the value in now is from before it and would count
        // the painting time as well.
        m_nStepTimeMs = platform::clock().nowMs();
        awaitReport();
        m_psCamDevCtrl->send_ac_sendimg(101, 0, n);
        break;
    case ecsAUTO_CAL_WAIT_BLACK_IMAGE:
        m_eCalibrationState = ecsAUTO_CAL_CAPTURE_WHITE_IMAGE;
        awaitReport();
        m_psCamDevCtrl->send_ac_white_start(static_cast<int>(now - m_nStepTimeMs), n);
        break;
    case ecsAUTO_CAL_CAPTURE_WHITE_IMAGE:
        m_eCalibrationState = ecsAUTO_CAL_WAIT_WHITE_IMAGE;
        m_nACImageId = 102;
        if (!repaintCalibWindow(cpmAUTO_PATTERN))
            return;
        m_nStepTimeMs = platform::clock().nowMs();
        awaitReport();
        m_psCamDevCtrl->send_ac_sendimg(102, 0, n);
        break;
    case ecsAUTO_CAL_WAIT_WHITE_IMAGE:
        m_eCalibrationState = ecsAUTO_CAL_CAPTURE_PATTERN_IMAGE;
        awaitReport();
        m_psCamDevCtrl->send_ac_pattern_start(static_cast<int>(now - m_nStepTimeMs), n);
        break;
    case ecsAUTO_CAL_CAPTURE_PATTERN_IMAGE:
        // No further screen follows the pattern, so this step has no repaint and no step time to
        // note.
        m_eCalibrationState = ecsAUTO_CAL_WAIT_PATTERN_IMAGE;
        m_nACImageId = 103;
        SkyloUtils::sleepMs(100);
        awaitReport();
        m_psCamDevCtrl->send_ac_sendimg(103, 0, n);
        break;
    case ecsAUTO_CAL_WAIT_PATTERN_IMAGE:
        if (m_nACImageId == 103)
            computeAutoCalibration(n);
        break;
    default:
        break;
    }
}

// Builds the work image from the three frames, finds the pattern centers, fits the parameters and
// sends them. Success travels through the global calib_success, not through return values.
void skylomaincontrol::computeAutoCalibration(int n)
{
    // Only this run's frames count: a frame missing from it fails the run.
    if (!m_bFrameReceived[0] || !m_bFrameReceived[1] || !m_bFrameReceived[2]) {
        qDebug() << "skylomaincontrol::computeAutoCalibration(): frames missing" << m_bFrameReceived[0]
                 << m_bFrameReceived[1] << m_bFrameReceived[2];
        StopOrNextCalibration(true, 0, n);
        return;
    }
    double tp[kModelParamCount] = {};
    int W = 0, H = 0;
    if (!calib::AC_MakePatternImage(m_pImgBlack, m_pImgWhite, m_pImgPattern, m_pImgWork)) {
        // Set by hand because the fit is skipped on this path, and a success left by an earlier
        // module would otherwise still count.
        calib::calib_success = 0;
    } else {
        calib::clearCalibPointsAll();
        m_psCalibDlg->getSize(&W, &H);
        calib::setCalibInformation(m_psCalibDlg->points(), CalibPointCount[0], m_psCalibDlg->m_nCeiling,
                                   m_psCalibDlg->m_nRear, W, H, lensCode(), m_nFwRevision,
                                   m_psCalibDlg->m_nPenSelect);
        calib::AC_FindPatternCenter(m_pImgWork);
        calib::AC_CallCalcCalibParameter(m_pImgWork, tp);
        logCalibResult(tp, true);
    }
    if (calib::calib_success)
        sendCalibParameter(tp, W, H, n);
    // Tested a second time because sendCalibParameter clears the flag when it finds no usable
    // camera row. Nothing was sent then, so waiting for an acknowledgement would only run into the
    // time-out.
    if (!calib::calib_success) {
        StopOrNextCalibration(true, 0, n);
        return;
    }
    m_eCalibrationState = ecsAUTO_CAL_WAIT_PARAMETER_ACK;
    awaitReport();
}

// Ends a module's run, automatic or manual, when it acknowledges the parameters. The state and the
// activity must both fit, so an acknowledgement that comes after the run has ended changes
// nothing.
void skylomaincontrol::slotCalibReadyEnd(int nDevNum)
{
    qDebug() << "slotCalibReadyEnd:" << nDevNum << m_eThreadState;
    if (nDevNum != m_nCalibDev) {
        qDebug() << "slotCalibReadyEnd: not the module being calibrated" << m_nCalibDev;
        return;
    }
    const bool bAuto =
        m_eCalibrationState == ecsAUTO_CAL_WAIT_PARAMETER_ACK && m_eThreadState == etaAUTO_CALIBRATION;
    const bool bManual =
        m_eCalibrationState == ecsMANUAL_CAL_WAIT_PARAMETER_ACK && m_eThreadState == etaMANUAL_CALIBRATION;
    if (!bAuto && !bManual)
        return;
    // The module has stored a good calibration: it counts as calibrated from now on, not only
    // after its record is read again at the next connection (the wizard and the end of a
    // cancelled run ask for it).
    if (calib::calib_success != 0)
        m_psCamDevCtrl->markCalibrated(nDevNum);
    StopOrNextCalibration(bAuto, calib::calib_success, nDevNum);
}
