#pragma once

#include "control/PaintWait.h"
#include "foundation/TextFit.h"

#include <QDialog>
#include <QImage>
#include <QMutex>
#include <QPixmap>
#include <QRect>

class ConfigFileRW;
class LanguageData;
class QLabel;
class QPainter;
class QPropertyAnimation;
class QTimer;

// What the calibration window paints; cpmKEEP only as an argument of setPaintMode.
enum CalibPaintMode : int
{
    cpmBLACK = 0,
    cpmWHITE = 1,
    cpmMANUAL_SCREEN = 2,
    cpmAUTO_PATTERN = 3,
    cpmKEEP = 4,
};

// The frameless, top-most, full-screen window over one module's display during calibration:
// black, white and pattern screens for the automatic calibration, the background with the
// pen mark and its progress arcs for the manual one. It owns the mark positions of both
// layouts. The controller drives it on the GUI thread and listens to its three signals.
class CalibDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMarkCount = 25;
    static constexpr int kPenMarkSize = 113;
    static constexpr int kPenMarkHalf = 56;
    static constexpr int kTickMs = 20;
    static constexpr int kMaxWaitPasses = paintwait::kMaxPasses;

    CalibDlg(QWidget *parent, ConfigFileRW *dataMgr, LanguageData *langData);
    ~CalibDlg() override;

    void setup(int devNum, CalibPaintMode mode);
    void prepareAutoLayout();
    void prepareManualLayout();
    void showCalib();
    void setPaintMode(CalibPaintMode mode);

    void setCurrentIndex(int index);
    int currentIndex() const { return m_nIndex; }
    void nextIndex();
    void prevIndex();

    // The 25 mark positions in window pixels as (x, y) pairs.
    const float *points() const { return m_fMark; }
    void getSize(int *width, int *height) const;

    void setPenDetected(bool detected);
    void setStepFlag(bool flag);
    bool stepFlag();
    void animateForward();
    void animateBackward();

    // The settings' mounting flags and pen type, read at every layout.
    int m_nCeiling = 0;
    int m_nRear = 0;
    int m_nPenSelect = 0;

    // For the controller's checks and for tests.
    int devNum() const { return m_nDevNum; }
    int paintMode() const { return m_nPaintMode; }
    int lastPaintedMode() const { return m_nLastPaintedMode; }
    bool isPaintPending() const { return m_bPaintPending; }
    bool isBusy() const { return m_bBusy; }
    int progress() const { return m_nProgress; }
    bool isTicking() const;
    QLabel *penMark() const { return m_pLabel; }
    // The manual screen's instructions as they are drawn: the box they are centred in, and
    // their text and font, fitted to that box.
    QRect instructionRect() const;
    textfit::Fitted instructions() const;
    QPropertyAnimation *animation() const { return m_psAnimation; }
    const QPixmap &penMarkPicture() const { return m_pixMark; }
    // The pen mark's rectangle on the given mark, 113 by 113 around it.
    QRect penMarkRect(int index) const;

signals:
    void calDlgWorkingDone(int devNum);
    void sigMCNextStepPointer();
    void sigMCPrevStepPointer(int nDevNum);

public slots:
    void OnTimer();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setupUi();
    void applyWindowFlags();
    void computeMarks(bool automatic);
    void paintAutoPattern(QPainter &painter);
    void paintManualScreen(QPainter &painter);
    void waitWhileBusy();
    void waitForPaint();
    void paintRings(const QColor &color, int spanDegrees);
    void placePenMark(int index);
    bool validMark(int index) const { return index >= 0 && index < m_nMarkCount; }

    ConfigFileRW *m_psDataMgr;
    LanguageData *m_psLangData;
    QLabel *m_pLabel = nullptr;
    QPixmap m_pixPenOriginal;
    QPixmap m_pixMark;

    float m_fMark[2 * kMarkCount] = {};
    int m_nMarkCount = 0; // marks of the current layout
    int m_nIndex = 0;
    int m_nPaintMode = cpmBLACK;
    int m_nLastPaintedMode = -1;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nDevNum = -1;

    bool m_bPaintPending = false;
    bool m_bBusy = false;

    QPropertyAnimation *m_psAnimation = nullptr;
    QTimer *m_psTimer = nullptr;
    int m_nProgress = 0;

    QMutex m_stepMutex;
    bool m_bStepFlag = false;

    QImage m_imgBackground;
};
