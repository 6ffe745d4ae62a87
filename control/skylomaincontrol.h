#pragma once

#include "control/ControllerStates.h"
#include "control/DisplayInfo.h"
#include "control/TouchFramePipeline.h"
#include "platform/notify/DeviceNotifier.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

#include <opencv2/core.hpp>

#include <cstdint>

class CalibDlg;
class CamDevCtrl;
enum CalibPaintMode : int;
class ConfigFileRW;
class LanguageData;
class QMessageBox;
class QTimer;
class WaitDlg;

// The application core behind the hidden main window: connects to the camera modules and
// follows their arrival and removal, maps modules to displays, and runs the system,
// calibration and activity state machines. Every change of activity stops the receive
// threads first and restarts them in the new activity. GUI thread only; the one entry from
// a receive thread is the touch callback into the embedded touch pipeline.
class skylomaincontrol : public QObject
{
    Q_OBJECT

public:
    skylomaincontrol(ConfigFileRW *dataMgr, LanguageData *langData);
    ~skylomaincontrol() override;

    bool systemStateChange(SYSTEM_STATE e, int nDev);
    void systemStateCalbrationChange(int nDev, CALIBRATION_STATE e);

    void StopDevice();
    void closeAllDevices();
    void connectDevices(unsigned short n);
    void reopenDevicesAfterSwap();
    // reopenDevicesAfterSwap() exchanges the modules now; the caller swaps the settings'
    // device records only then.
    bool canExchangeModules() const;
    void GetMonitorInf();
    void startAlignmentView(int nDev);
    void returnToAnalysis();
    void setPenMode();
    void setLaserMode();
    void applyTouchSettings();
    void resetTracking(int nDevNum);
    void setHandleEventData(platform::WindowHandle target, bool bIntel);
    void NotifyWait(bool show);
    int showMessageBox(QString text);
    void closeMessageBox();
    void sendMask(unsigned char *mask, int len);

    unsigned short getNumberOfCameraDevices();
    bool isConnected() const;
    QString getDeviceName() const;
    int getConnectedDeviceType() const;
    bool isDeviceCalibrated(int displayMode) const;
    bool isCalibrationNeeded() const { return m_bCalibrationNeeded; }
    void setCalibrationNeeded(bool needed) { m_bCalibrationNeeded = needed; }
    THREAD_STATE getThreadState() const { return m_eThreadState; }

    // Calibration sequencing.
    void startAutoCalibration();
    void startManualCalibration();
    void createCalibDlg(bool create);
    void StopOrNextCalibration(bool bAuto, int result, int nDev);
    // Ends a running calibration at once and restarts nothing: the window goes, every wait of
    // the run returns and the run sends nothing more. For the program's end.
    void abortCalibration();
    // Copies a 921,600-byte frame (1280 columns by 720 rows, rows in order) into the image.
    static void copyFrameToImage(const unsigned char *buf, int size, cv::Mat &image);
    // A module that stops reporting for this long during a calibration fails its run.
    static constexpr int kCalibReportTimeoutMs = 30000;
    int calibResult(int nDevNum) const
    {
        return (nDevNum == 0 || nDevNum == 1) ? m_nCalibResult[nDevNum] : 0;
    }

    // For the main window and for tests.
    SYSTEM_STATE getSystemState() const { return m_eSystemState; }
    CALIBRATION_STATE getCalibrationState() const { return m_eCalibrationState; }
    bool getConnectionStatus() const { return m_bConnectionStatus; }
    int getDeviceType(int nDevNum) const;
    int getFwRevision() const { return m_nFwRevision; }
    platform::WindowHandle partnerWindow() const { return m_hPartnerWnd; }
    const DisplayInfo *displayInfo(int nDevNum) const;
    CamDevCtrl *camDevCtrl() const { return m_psCamDevCtrl; }
    TouchFramePipeline &touchPipeline() { return m_sTouch; }
    WaitDlg *waitDlg() const { return m_psWaitDlg; }
    // A message box, the wait overlay or a sequence around them is running: whoever would
    // delete the controller now waits until this is false.
    bool isBusy() const { return m_nModalDepth > 0 || m_nStateDepth > 0; }

    // The calibration window; the main window also reads and clears it.
    CalibDlg *m_psCalibDlg = nullptr;

public slots:
    void threadStateChange(int nDevNum, int eNextState);
    void FirmwareSave_Param();
    void slotSetFWVersion(QString sVersion, int nDevNum);
    void slotNewFrameReceived(QByteArray frame, int nDevNum);
    void slotReceiveMask(QByteArray mask);
    void slotRequestMask(int idx);
    void slotCamParamSend(int addr, int value);
    void slotCamParamSendWait(unsigned short gain, unsigned int expo, int nDevNum);
    void OnTimer();

    // Calibration sequencing.
    void slotNewACImageReceived(QByteArray frame, int nDevNum);
    void slotACStepReport(int code, int nDevNum);
    void slotACNextStep(int nDevNum);
    void slotMCNextStep(QByteArray payload, int len, int nDevNum);
    void slotMCDone();
    void slotCalibReadyEnd(int nDevNum);
    void calDlgWorkingDone(int devNum);
    void slotMCNextStepPointer();
    void slotMCPrevStepPointer(int nDevNum);
    void ChangeMCInputPointOrder(float *buf, int size);

signals:
    void callSaveFirmwareParam();
    void TrayHide();
    void TrayUpdateConnect(bool bConnect, bool bMessage, QString sDeviceName);
    void HideDialogs();
    void callClose();
    void resultKeySendToPJStart(bool bWait);
    void updateAlignImage(QImage sImage, int nDevNum);
    void callAutoCalibrationStop(int nDevNum);
    void callChangeNextThreadState(int nDevNum, int eNextState);
    void sigReceiveMask(QByteArray mask);
    // The device link opens the modules (again); see CamDevCtrl.
    void sigDevicesOpening();

private:
    void connectDeviceSignals(bool bConnect);
    void initDeviceCheck();
    void suspendDeviceCheck(SYSTEM_STATE e);
    // After the modules were looked for: without a connection only the wait overlay closes;
    // with one the modules' parameters load, the modules are put in order, and tracking starts
    // or calibration is marked as needed.
    void startConnectedModules();
    void displayChange();
    void startCalibration(SYSTEM_STATE e, int nDev);
    void forgetModule(int nDevNum);
    void copySerialsToSettings();
    void releaseContacts();
    void hideCalibDlg();
    // Calibration sequencing (skylomaincontrolCalib*.cpp).
    int lensCode() const;
    // The start checks of both calibrations (module types) and the point counts for the lens.
    bool prepareCalibration();
    // A run is one calibration of every counted module, from its start to its end. This ends
    // the run in force: what it still has on the stack finds it gone and sends nothing more.
    // A start calls it too, so that nothing of an older run goes on in the new one.
    void endCalibrationRun();
    bool isCalibrating() const;
    // The end of a cancelled run (Escape, a close, a hidden window, no such module): the
    // receive threads stop; tracking restarts when the modules are calibrated.
    void cancelCalibrationRun();
    // The module of the run's next step; a module that is not connected ends the run.
    bool enterCalibrationModule(int nDev);
    // The window's show and repaint wait for the paint in a nested event loop, through which
    // Escape, a close, the end of the program or another start can come. Each returns whether
    // the run goes on (calibRunGoesOn); when it does not, the caller sends nothing more.
    bool showCalibWindow();
    bool repaintCalibWindow(CalibPaintMode mode);
    // After a nested event loop of the run `run`: false when the run ended or was replaced
    // meanwhile, and when it was cancelled or its window was hidden, which ends it here.
    bool calibRunGoesOn(unsigned run);
    void startAutoActivity(int nDev);
    void startManualActivity(int nDev);
    void computeAutoCalibration(int nDev);
    void fitManualCalibration(const QByteArray &payload, int nDev);
    void sendCalibParameter(const double *tp, int width, int height, int nDev);
    void logCalibResult(const double *tp, bool automatic);
    void awaitReport();
    bool awaitingReport() const;
    void requestMark(int index, int nDev);
    int imageReverse() const;
    int displayMode() const;
    // Events that come while a message box or the wait overlay runs its own event loop wait
    // until the sequence that opened it has returned.
    void enterModal() { ++m_nModalDepth; }
    void leaveModal();
    void runDeferred();
    // Marks a sequence that a deferred event must not interrupt; runs them when it ends.
    class Sequence
    {
    public:
        explicit Sequence(skylomaincontrol *owner) : m_pOwner(owner) { ++m_pOwner->m_nStateDepth; }
        ~Sequence()
        {
            --m_pOwner->m_nStateDepth;
            m_pOwner->runDeferred();
        }
        Sequence(const Sequence &) = delete;
        Sequence &operator=(const Sequence &) = delete;

    private:
        skylomaincontrol *m_pOwner;
    };

    int m_nACImageId = 0;
    QTimer *m_psTimer = nullptr;
    CamDevCtrl *m_psCamDevCtrl = nullptr;
    ConfigFileRW *m_psDataMgr = nullptr;
    LanguageData *m_psLangData = nullptr;
    QMessageBox *m_psMessageBox = nullptr;
    SYSTEM_STATE m_eSystemState = esysIDLE_SYS;
    CALIBRATION_STATE m_eCalibrationState = ecsIDLE_CALIBRATION;
    bool m_bCalibCanceled = false;
    THREAD_STATE m_eThreadState = etaNULL;
    // The touch pipeline with the input injector it drives, and its install as the touch
    // callback's target.
    TouchFramePipeline m_sTouch;
    platform::ServiceInstall<TouchFramePipeline> m_sTouchInstall;
    platform::DeviceNotifyHandle m_hDevNotify = 0;
    platform::WindowHandle m_hPartnerWnd = 0;
    bool m_bConnectionStatus = false;
    int m_nDeviceType[2] = {0, 0};
    int m_nFwRevision = 10;
    // When the white screen or the pattern went up (monotonic clock, ms).
    int64_t m_nStepTimeMs = 0;
    int m_nCalibResult[2] = {0, 0};
    bool m_bCalibrationNeeded = false;
    bool m_bWindows8Touch = false;
    DisplayInfo *m_psDisplayInfo = nullptr;
    int m_nDisplayInfoCount = 0;
    WaitDlg *m_psWaitDlg = nullptr;

    // The live view's RGB frame, reused for every frame.
    QByteArray m_baAlignRgb;

    // Calibration: the three captured frames and the pattern image (1280 by 720, 8-bit grey),
    // which frames this run received, the run in force (a new number at each start and each
    // end), the module being calibrated, when the awaited report was asked for, and whether a
    // manual mark is awaited and which.
    cv::Mat m_pImgBlack, m_pImgWhite, m_pImgPattern, m_pImgWork;
    bool m_bFrameReceived[3] = {false, false, false};
    unsigned m_nCalibRun = 0;
    int m_nCalibDev = -1;
    int64_t m_nAwaitSinceMs = 0;
    bool m_bMCMarkAwaited = false;
    int m_nMCRequestedMark = 0;

    int m_nModalDepth = 0;
    int m_nStateDepth = 0;
    bool m_bRunningDeferred = false;
    QVector<QPair<SYSTEM_STATE, int>> m_sDeferred;
};
