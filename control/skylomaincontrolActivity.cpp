// The activity machine: stopping and starting the receive threads for the live view and
// for tracking, leaving tracking, the live frames and the calls made while tracking.
#include "control/skylomaincontrol.h"

#include "device/CamDevCtrl.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/SkyloUtils.h"

#include <QDebug>

namespace {

constexpr int kLiveWidth = 640;
constexpr int kLiveHeight = 360;
static_assert(kLiveFrameSize == kLiveWidth * kLiveHeight, "live frames are 640 by 360 grey");

} // namespace

void skylomaincontrol::threadStateChange(int nDevNum, int eNextState)
{
    qDebug() << "skylomaincontrol::threadStateChange():" << threadStateName(eNextState) << nDevNum;
    Sequence sequence(this);
    StopDevice();
    switch (eNextState) {
    case etaDISPLAY:
        m_eThreadState = etaDISPLAY;
        m_psCamDevCtrl->StartRecvThread(true, imageReverse());
        break;
    case etaTRACKING: {
        qDebug() << "etaTRACKING";
        hideCalibDlg();
        if (m_nDeviceType[0] == 0) {
            NotifyWait(false);
            break;
        }
        applyTouchSettings();
        const int penTouchMode = m_psDataMgr->getPenTouchMode();
        const int count = m_psDataMgr->getNumOfCamDevice();
        for (int i = 0; i < count && i < 2; ++i) {
            m_psCamDevCtrl->send_set_finger_touch_mode(penTouchMode == 1, i);
            SkyloUtils::sleepMs(200);
            m_psCamDevCtrl->send_set_transfer_mode(2, i);
            SkyloUtils::sleepMs(200);
            m_psCamDevCtrl->send_tracking(true, i);
            SkyloUtils::sleepMs(200);
        }
        resetTracking(0);
        resetTracking(1);
        m_eThreadState = etaTRACKING;
        m_psCamDevCtrl->StartRecvThread(false, imageReverse());
        NotifyWait(false);
        break;
    }
    case etaMANUAL_CALIBRATION:
        startManualActivity(nDevNum);
        break;
    case etaAUTO_CALIBRATION:
        startAutoActivity(nDevNum);
        break;
    default:
        break;
    }
}

void skylomaincontrol::StopDevice()
{
    qDebug() << "skylomaincontrol::StopDevice() - 1";
    m_psCamDevCtrl->StopRecvThread();
    qDebug() << "skylomaincontrol::StopDevice() - 2";
    if (m_eThreadState == etaTRACKING)
        releaseContacts();
    m_eThreadState = etaNULL;
    qDebug() << "skylomaincontrol::StopDevice() - 3: m_psDataMgr->getNumOfCamDevice() ="
             << m_psDataMgr->getNumOfCamDevice();
    hideCalibDlg();
    qDebug() << "skylomaincontrol::StopDevice() - 4";
}

void skylomaincontrol::releaseContacts()
{
    InputInjector &injector = m_sTouch.injector();
    if (m_bWindows8Touch) {
        // Smoothed output lifts in two steps; a contact must not stay down on the desktop.
        injector.releaseAllTouches();
        bool down = false;
        for (int i = 0; i < InputInjector::kContacts; ++i)
            down = down || injector.touchState(i) != tcsIDLE;
        if (down)
            injector.releaseAllTouches();
    } else {
        for (int i = 0; i < InputInjector::kContacts; ++i)
            injector.penUp(i);
    }
}

void skylomaincontrol::resetTracking(int nDevNum)
{
    m_sTouch.resetTracking(nDevNum);
}

void skylomaincontrol::applyTouchSettings()
{
    if (m_eThreadState == etaTRACKING && !m_psCamDevCtrl->isRecvStopped()) {
        // The receive threads map every touch through the display rectangles: never replace
        // them under a running tracking loop. Starting tracking again applies them stopped.
        systemStateCalbrationChange(0, ecsIDLE_CALIBRATION);
        return;
    }
    m_sTouch.injector().setDisplayRects(m_psDataMgr->getNumOfCamDevice(), m_psDataMgr->getMonitor());
}

void skylomaincontrol::displayChange()
{
    if (!m_bConnectionStatus)
        return;
    const QRect before =
        m_psDisplayInfo && m_nDisplayInfoCount > 0 ? m_psDisplayInfo[0].sDisplayRect : QRect();
    // The receive threads use the display rectangles for every touch: never replace them
    // under a running tracking loop.
    const bool wasTracking = m_eThreadState == etaTRACKING;
    if (wasTracking)
        StopDevice();
    GetMonitorInf();
    applyTouchSettings();
    const QRect after =
        m_psDisplayInfo && m_nDisplayInfoCount > 0 ? m_psDisplayInfo[0].sDisplayRect : QRect();
    const bool moved = after.right() != before.right() || after.bottom() != before.bottom();
    if (!moved && !wasTracking)
        return;
    if (moved)
        SkyloUtils::sleepMs(4000);
    if (isDeviceCalibrated(displayMode()) && m_psCamDevCtrl->GetNumberOfCameraDevices() > 0)
        systemStateCalbrationChange(0, ecsIDLE_CALIBRATION);
}

void skylomaincontrol::startAlignmentView(int nDev)
{
    systemStateChange(esysUSER_ALIGNMENT_VIEW, nDev);
}

void skylomaincontrol::returnToAnalysis()
{
    if (isDeviceCalibrated(displayMode())) {
        systemStateChange(esysUSER_START_ANALYSYS_BEFOR_TRACKING, 0);
    } else {
        m_psCamDevCtrl->StopRecvThread();
        // Tracking does not restart, so nothing else takes the overlay of a camera exchange down.
        NotifyWait(false);
    }
}

void skylomaincontrol::setPenMode()
{
    m_psDataMgr->setPenTouchMode(0);
    systemStateChange(esysUSER_START_ANALYSYS_BEFOR_TRACKING, 0);
    m_psDataMgr->savePenTouchMode();
}

void skylomaincontrol::setLaserMode()
{
    m_psDataMgr->setPenTouchMode(1);
    systemStateChange(esysUSER_START_ANALYSYS_BEFOR_TRACKING, 0);
    m_psDataMgr->savePenTouchMode();
}

void skylomaincontrol::setHandleEventData(platform::WindowHandle target, bool bIntel)
{
    qDebug() << "setHandleEventData:" << target << bIntel;
    if (target) {
        m_hPartnerWnd = target;
        m_sTouch.setPartnerWindow(target);
    }
    // The pipeline takes the touch lock, so a frame in progress never sees half a change.
    m_sTouch.setOutputMode(bIntel ? imRAW : imSMOOTHED, 0.8, true);
}

void skylomaincontrol::slotNewFrameReceived(QByteArray frame, int nDevNum)
{
    if (frame.size() != kLiveFrameSize)
        return;
    const auto *buf = reinterpret_cast<const unsigned char *>(frame.constData());
    m_baAlignRgb.resize(kLiveFrameSize * 3);
    auto *rgb = reinterpret_cast<unsigned char *>(m_baAlignRgb.data());
    for (int i = 0; i < kLiveFrameSize; ++i)
        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = buf[i];
    const QImage image(rgb, kLiveWidth, kLiveHeight, kLiveWidth * 3, QImage::Format_RGB888);
    emit updateAlignImage(image, nDevNum);
    // A frame still queued from the live view may arrive after the activity changed: asking
    // a tracking or calibrating module for a frame would disturb it.
    if (m_eThreadState == etaDISPLAY && !m_psCamDevCtrl->isRecvStopped())
        m_psCamDevCtrl->send_frame_mono(nDevNum);
}

void skylomaincontrol::slotReceiveMask(QByteArray mask)
{
    qDebug() << "TarvoMainCtrl::slotReceiveMask ==>" << mask.size();
    emit sigReceiveMask(mask);
}

void skylomaincontrol::slotRequestMask(int idx)
{
    m_psCamDevCtrl->request_get_mask(idx);
}

void skylomaincontrol::sendMask(unsigned char *mask, int len)
{
    m_psCamDevCtrl->send_mask(mask, len);
}

void skylomaincontrol::slotCamParamSend(int addr, int value)
{
    m_psCamDevCtrl->send_iic_wr(static_cast<unsigned short>(addr), static_cast<unsigned char>(value), 0);
    SkyloUtils::sleepMs(50);
    m_psCamDevCtrl->send_iic_wr(static_cast<unsigned short>(addr), static_cast<unsigned char>(value), 1);
}

void skylomaincontrol::slotCamParamSendWait(unsigned short gain, unsigned int expo, int nDevNum)
{
    m_psCamDevCtrl->queueCamGain(gain, expo, nDevNum);
}
