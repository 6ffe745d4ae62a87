/*
 * Covers one module's display with a window and paints what calibration needs there: plain black
 * or white, the marker pattern, or the manual background with a moving pen mark. setup() fixes the
 * size, and the layout methods compute the marks from it, so they come after it and before
 * showCalib() and setPaintMode(). Those two wait for paintEvent() to clear m_bPaintPending, while
 * m_bBusy makes an overlapping call wait first. In the manual steps the timer fills the arcs and
 * emits a signal; m_nIndex has to be moved before the matching animation starts.
 */
#include "control/CalibDlg.h"

#include "calibration/PatternGrid.h"
#include "foundation/CalibPointCount.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/LanguageData.h"
#include "foundation/SkyloUtils.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QMutexLocker>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>

namespace {

// The three progress arcs around the mark's centre, as (x, y, width, height) on the pen mark.
const QRectF kArcRects[3] = {QRectF(19, 19, 74.5, 74.5), QRectF(31, 31, 51, 51), QRectF(43.2, 43.2, 26, 26)};

} // namespace

CalibDlg::CalibDlg(QWidget *parent, ConfigFileRW *dataMgr, LanguageData *langData)
    : QDialog(parent), m_psDataMgr(dataMgr), m_psLangData(langData)
{
    setupUi();
    applyWindowFlags();
    m_psTimer = new QTimer(this);
    connect(m_psTimer, &QTimer::timeout, this, &CalibDlg::OnTimer);

    m_pixPenOriginal = QPixmap(":/Skylo/pen1");
    m_pixMark = m_pixPenOriginal;
    m_pLabel->setPixmap(m_pixMark);
    m_pLabel->setAlignment(Qt::AlignCenter);
    m_pLabel->setVisible(true);
    m_pLabel->resize(kPenMarkSize, kPenMarkSize);

    // Created without a parent, so the destructor deletes it by hand; the label it moves is a
    // child widget and is destroyed later, by the base class.
    m_psAnimation = new QPropertyAnimation(m_pLabel, "geometry");
    m_psAnimation->setDuration(400);
}

CalibDlg::~CalibDlg()
{
    m_psTimer->stop();
    delete m_psTimer;
    m_psTimer = nullptr;
    m_psAnimation->stop();
    delete m_psAnimation;
    m_psAnimation = nullptr;
}

void CalibDlg::setupUi()
{
    setObjectName("CalibDlg");
    setWindowTitle("CalibDlg");
    resize(400, 300);
    QFont f = font();
    f.setFamily("Tahoma");
    setFont(f);
    m_pLabel = new QLabel(this);
    m_pLabel->setObjectName("label");
    m_pLabel->setText(QString());
}

void CalibDlg::applyWindowFlags()
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
}

// Chooses the display and takes its size. With one camera device the configured monitor is used
// whatever devNum is; otherwise devNum selects one of the two window rectangles. A negative
// devNum, or one above 1 with several devices, leaves the rectangle empty.
void CalibDlg::setup(int devNum, CalibPaintMode mode)
{
    m_nDevNum = devNum;
    m_nPaintMode = mode;
    applyWindowFlags();
    setCursor(Qt::BlankCursor);
    QRect rect;
    if (devNum >= 0) {
        if (m_psDataMgr->getNumOfCamDevice() == 1) {
            rect = SkyloUtils::getMonitorRect(m_psDataMgr->getMonitor());
        } else if (devNum <= 1) {
            QRect rects[2];
            SkyloUtils::getWindowRect(rects);
            rect = rects[devNum];
        } else {
            // Only two display rectangles exist.
            qDebug() << "CalibDlg::setup(): no display for module" << devNum;
        }
    }
    // Without a display the stored size becomes 0 x 0 and the background stays as it was; no error
    // is returned, so getSize() is how a caller can tell.
    if (rect.isEmpty()) {
        m_nWidth = m_nHeight = 0;
        setGeometry(0, 0, 0, 0);
        return;
    }
    m_nWidth = rect.width();
    m_nHeight = rect.height();
    setGeometry(rect);
    // Reloaded from the resource on every setup, so scaling starts from the full picture each time
    // and paints need no rescaling.
    m_imgBackground = QImage(":/Skylo/irpen");
    if (!m_imgBackground.isNull())
        m_imgBackground =
            m_imgBackground.scaled(m_nWidth, m_nHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Fills m_fMark for one layout and rereads the mounting flags and pen type. The two layouts are
// numbered differently: automatic marks run row by row (row * 5 + column), manual marks column by
// column (c * 4 + r), so manual index 5 is column 1, row 1.
void CalibDlg::computeMarks(bool automatic)
{
    const int W = m_nWidth, H = m_nHeight;
    m_nCeiling = m_psDataMgr->getCheckCeiling() ? 1 : 0;
    m_nRear = m_psDataMgr->getCheckRear() ? 1 : 0;
    m_nPenSelect = m_psDataMgr->getPenSelect();
    // Clears all 25 pairs, since the layouts fill only 20 or 16 and points() exposes the whole
    // array.
    for (float &v : m_fMark)
        v = 0.0f;
    const double m = SkyloUtils::getCalibMargin(W, H, automatic);
    // The span runs from first to last pixel, hence W - 1. With W = 1281 and a margin of 40, w is
    // 1200.
    const double w = (W - 1) - 2 * m;
    const double h = (H - 1) - 2 * m;
    m_nMarkCount = automatic ? 20 : 16;
    if (automatic) {
        for (int row = 0; row < 4; ++row) {
            const float y = float(qRound(float(row * h / 3.0 + m)));
            for (int column = 0; column < 5; ++column) {
                // Columns 0, 1, 3 and 4 share four equal steps and column 2 is put at the middle
                // of the screen. With W = 1281 and a margin of 40 the x values are 40, 440, 640,
                // 840 and 1240, so the columns are not evenly spaced.
                const int c = column < 2 ? column : column - 1;
                const float x = column == 2 ? float(W / 2) : float(qRound(float(c * w / 3.0 + m)));
                m_fMark[2 * (row * 5 + column)] = x;
                m_fMark[2 * (row * 5 + column) + 1] = y;
            }
        }
    } else {
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                m_fMark[2 * (c * 4 + r)] = float((c * w + 1) / 3.0 + m);
                m_fMark[2 * (c * 4 + r) + 1] = float((r * h + 1) / 3.0 + m);
            }
        }
    }
}

void CalibDlg::prepareAutoLayout()
{
    m_pLabel->hide();
    computeMarks(true);
}

void CalibDlg::prepareManualLayout()
{
    m_pLabel->show();
    computeMarks(false);
    placePenMark(0);
}

QRect CalibDlg::penMarkRect(int index) const
{
    if (!validMark(index))
        return QRect();
    // A mark at x = 440.33 gives a left edge of 384; the 113 pixels then run from 384 to 496, with
    // 440 in the middle.
    return QRect(qRound(m_fMark[2 * index] - kPenMarkHalf), qRound(m_fMark[2 * index + 1] - kPenMarkHalf),
                 kPenMarkSize, kPenMarkSize);
}

void CalibDlg::placePenMark(int index)
{
    if (validMark(index))
        m_pLabel->setGeometry(penMarkRect(index));
}

// Callers hold a QPointer across this wait and test it before touching a member, as the window may
// be gone when it returns.
void CalibDlg::waitWhileBusy()
{
    paintwait::whileSet(this, &m_bBusy);
}

void CalibDlg::waitForPaint()
{
    QPointer<CalibDlg> self(this);
    paintwait::whileSet(this, &m_bPaintPending);
    // The module photographs the screen right after this returns (the controller then blocks
    // in its pauses): a paint that has not come yet is made now.
    if (self && m_bPaintPending && isVisible())
        repaint();
}

void CalibDlg::showCalib()
{
    QPointer<CalibDlg> self(this);
    waitWhileBusy();
    if (!self)
        return;
    m_bBusy = true;
    waitForPaint();
    if (!self)
        return;
    // Set before show(), so that the paint which clears it is one that follows this request.
    m_bPaintPending = true;
    show();
    // The keys are the user's way out (Escape) and back (Delete, Backspace): the window takes
    // them on every show, also where no window manager would move the focus to it.
    raise();
    activateWindow();
    waitForPaint();
    if (self)
        m_bBusy = false;
}

// Switches the screen and returns after waiting for its paint; cpmKEEP repaints the current mode.
// The mode changes only after the wait for an earlier paint, so a screen requested before gets its
// chance to appear first.
void CalibDlg::setPaintMode(CalibPaintMode mode)
{
    QPointer<CalibDlg> self(this);
    waitWhileBusy();
    if (!self)
        return;
    m_bBusy = true;
    waitForPaint();
    if (!self)
        return;
    if (mode != cpmKEEP)
        m_nPaintMode = mode;
    m_bPaintPending = true;
    update();
    waitForPaint();
    if (self)
        m_bBusy = false;
}

void CalibDlg::setCurrentIndex(int index)
{
    m_nIndex = index;
}

void CalibDlg::nextIndex()
{
    ++m_nIndex;
}

void CalibDlg::prevIndex()
{
    // There is no mark before the first.
    if (m_nIndex > 0)
        --m_nIndex;
}

void CalibDlg::getSize(int *width, int *height) const
{
    if (width)
        *width = m_nWidth;
    if (height)
        *height = m_nHeight;
}

bool CalibDlg::isTicking() const
{
    return m_psTimer->isActive();
}

// Draws into m_pixMark itself, so arcs pile up: a longer red arc covers the shorter one, and only
// a full white ring wipes them. Callers must then hand the pixmap to the label again.
void CalibDlg::paintRings(const QColor &color, int spanDegrees)
{
    if (m_pixMark.isNull())
        return;
    QPainter painter(&m_pixMark);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color);
    pen.setWidth(7);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const QRectF &r : kArcRects) {
        if (spanDegrees >= 360)
            painter.drawEllipse(r);
        else
            painter.drawArc(r, 0, spanDegrees * 16);
    }
}

void CalibDlg::setPenDetected(bool detected)
{
    if (detected) {
        m_nProgress = 0;
        m_psTimer->start(kTickMs);
    } else {
        paintRings(Qt::white, 360);
        m_pLabel->setPixmap(m_pixMark);
        m_psTimer->stop();
        m_nProgress = 0;
    }
    update();
}

// Progress grows by 36 per tick: the tenth tick reaches 360, the eleventh 396, and the twelfth
// turns the rings white and emits the signal, about 240 ms after the start. The timer runs on with
// progress at 396, so the signal repeats on each tick until setPenDetected() or a hide intervenes,
// or the index reaches the point count.
void CalibDlg::OnTimer()
{
    if (m_nProgress <= 360) {
        m_nProgress += 36;
        paintRings(QColor(255, 0, 0), m_nProgress);
        m_pLabel->setPixmap(m_pixMark);
    } else {
        paintRings(Qt::white, 360);
        m_pLabel->setPixmap(m_pixMark);
        if (m_nIndex < CalibPointCount[1])
            emit sigMCNextStepPointer();
    }
    m_pLabel->update();
}

// The mutex lets the flag be set and read from different threads; the other members have no such
// lock.
void CalibDlg::setStepFlag(bool flag)
{
    QMutexLocker lock(&m_stepMutex);
    m_bStepFlag = flag;
}

bool CalibDlg::stepFlag()
{
    QMutexLocker lock(&m_stepMutex);
    return m_bStepFlag;
}

// Expects m_nIndex to be advanced already: the mark slides from the previous position to the
// current one. At index 0 there is no previous mark, so nothing moves.
void CalibDlg::animateForward()
{
    if (m_nIndex == CalibPointCount[1])
        m_pLabel->hide();
    if (!validMark(m_nIndex - 1) || !validMark(m_nIndex))
        return;
    m_psAnimation->setStartValue(penMarkRect(m_nIndex - 1));
    m_psAnimation->setEndValue(penMarkRect(m_nIndex));
    m_psAnimation->start(QAbstractAnimation::KeepWhenStopped);
}

// Expects m_nIndex to be decreased already, so the mark slides from index + 1 to index. With 16
// marks and index 15, mark 16 does not exist; start and end are then the same rectangle and the
// mark simply appears in place.
void CalibDlg::animateBackward()
{
    if (!validMark(m_nIndex))
        return;
    // Back from beyond the last mark: the pen mark and the screen come back where they are.
    const bool fromEnd = !validMark(m_nIndex + 1) || m_pLabel->isHidden();
    // fromEnd has to be read before this, because show() resets isHidden(). The update() brings
    // back the background, which paintManualScreen() leaves out past the last point.
    if (m_pLabel->isHidden() && m_nIndex < CalibPointCount[1]) {
        m_pLabel->show();
        update();
    }
    m_psAnimation->setStartValue(fromEnd ? penMarkRect(m_nIndex) : penMarkRect(m_nIndex + 1));
    m_psAnimation->setEndValue(penMarkRect(m_nIndex));
    m_psAnimation->start(QAbstractAnimation::KeepWhenStopped);
}

void CalibDlg::paintAutoPattern(QPainter &painter)
{
    const int W = m_nWidth, H = m_nHeight;
    painter.fillRect(QRect(0, 0, W, H), Qt::white);
    int large = 0, small = 0;
    SkyloUtils::getMarkerSize(W, H, large, small);
    // Rounds a sixth of the marker's width up, so six cells are never narrower than 2 * large:
    // large = 40 gives cells of 14 and a marker of 84 pixels.
    const int s = (2 * large + 5) / 6;
    qDebug() << "CalibDlg::paintAutoPattern() marker size =" << large << s;
    painter.setPen(Qt::NoPen);
    for (int k = 0; k < 20; ++k) {
        const int x = qRound(m_fMark[2 * k]), y = qRound(m_fMark[2 * k + 1]);
        const int row = k / 5, column = k % 5;
        // The positions stay and only the identity moves, to undo the mounting. Point 6 (row 1,
        // column 1) shows id 13 with the ceiling flag, 8 with the rear flag and 11 with both.
        int id = k;
        if (m_nCeiling && m_nRear)
            id = (3 - row) * 5 + column;
        else if (m_nCeiling)
            id = (3 - row) * 5 + (4 - column);
        else if (m_nRear)
            id = row * 5 + (4 - column);
        if (const uint8_t *bitmap = calib::getMarkerBitmap(id)) {
            // Set again for each marker because the circle branch leaves a black pen, whose
            // outline would make every cell one pixel larger. The rear flag also mirrors the cells
            // inside the marker.
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            for (int i = 0; i < 6; ++i) {
                for (int j = 0; j < 6; ++j) {
                    if (bitmap[i * 6 + (m_nRear ? 5 - j : j)])
                        painter.drawRect(QRect(x - 3 * s + j * s, y - 3 * s + i * s, s, s));
                }
            }
        } else {
            painter.setPen(QPen(Qt::black));
            painter.setBrush(Qt::black);
            painter.drawEllipse(QPoint(x, y), large, large);
        }
    }
}

void CalibDlg::paintManualScreen(QPainter &painter)
{
    if (m_nIndex >= CalibPointCount[1])
        return;
    const int W = m_nWidth, H = m_nHeight;
    if (!m_imgBackground.isNull())
        painter.drawImage(QRect(0, 0, W, H), m_imgBackground);
    // Only while no animation runs, or a paint would cut short the slide back to the first mark.
    if (m_nIndex == 0 && m_psAnimation->state() == QAbstractAnimation::Stopped)
        placePenMark(0);
    const textfit::Fitted sText = instructions();
    painter.setPen(Qt::white);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setLayoutDirection(m_psLangData->isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    painter.setFont(sText.font);
    painter.drawText(instructionRect(), Qt::AlignCenter, sText.text);
}

QRect CalibDlg::instructionRect() const
{
    // Starts at half the height and is centred across: a 1280 x 720 window gives x = 190, y = 360.
    return QRect(m_nWidth / 2 - 450, m_nHeight / 2, 900, 100);
}

textfit::Fitted CalibDlg::instructions() const
{
    const QString text = m_psLangData->getCalibText(0) + "\r\n\r\n" + m_psLangData->getCalibText(1) +
                         "\r\n\r\n" + m_psLangData->getCalibText(3);
    return textfit::fit(font(), text, instructionRect().size(), true);
}

void CalibDlg::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    switch (m_nPaintMode) {
    case cpmBLACK:
        painter.fillRect(QRect(0, 0, m_nWidth, m_nHeight), QBrush(Qt::black));
        break;
    case cpmWHITE:
        painter.fillRect(QRect(0, 0, m_nWidth, m_nHeight), QBrush(Qt::white));
        break;
    case cpmMANUAL_SCREEN:
        paintManualScreen(painter);
        break;
    case cpmAUTO_PATTERN:
        paintAutoPattern(painter);
        break;
    default:
        break;
    }
    m_nLastPaintedMode = m_nPaintMode;
    // Cleared in every mode, even one that draws nothing, as the waits in showCalib() and
    // setPaintMode() depend on it.
    m_bPaintPending = false;
}

// The base handler is not called, so QDialog's own handling of Escape and Enter does not apply.
// Hiding comes before the signal, so receivers find the window already hidden, and a second Escape
// emits nothing.
void CalibDlg::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        qDebug() << "CalibDlg::keyPressEvent(): Key_Escape" << isVisible();
        if (isVisible()) {
            hide();
            emit calDlgWorkingDone(m_nDevNum);
        }
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (isVisible())
            emit sigMCPrevStepPointer(m_nDevNum);
        break;
    default:
        break;
    }
}

void CalibDlg::closeEvent(QCloseEvent *event)
{
    Q_UNUSED(event)
    hide();
    emit calDlgWorkingDone(m_nDevNum);
}

void CalibDlg::hideEvent(QHideEvent *event)
{
    // Undoes the blank cursor from setup().
    unsetCursor();
    // Nothing runs behind a hidden window: no progress ticks, and no paint will come for a
    // wait to wait for.
    if (m_psTimer)
        m_psTimer->stop();
    m_nProgress = 0;
    m_bPaintPending = false;
    event->accept();
}

void CalibDlg::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isVisible() || isActiveWindow())
        return;
    // Held while it is up, except against a box or a menu that the user must answer; taken
    // back once the activation change is over.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && !isActiveWindow() && QApplication::activeModalWidget() == nullptr &&
            QApplication::activePopupWidget() == nullptr) {
            qDebug() << "CalibDlg::changeEvent(): the focus is taken back";
            raise();
            activateWindow();
        }
    });
}
