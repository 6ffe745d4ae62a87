// Construction, frames, gain, module exchange, the mask and the close of the alignment view.
#include "app/AlignmentDlg.h"

#include "app/DialogFont.h"
#include "app/maskDlg.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/LanguageData.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDebug>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLCDNumber>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>

#include <cstring>

namespace {

// Lowest result of firmwareMinor that opens the mask editor: a version ending in 14 passes, one
// ending in 13 does not.
constexpr int kMaskFirmwareMinor = 14;

} // namespace

AlignmentDlg::AlignmentDlg(QWidget *parent, const DialogData &sData)
    : QDialog(parent), m_psDataMgr(sData.psDataMgr), m_psLangData(sData.psLangData)
{
    buildForm();
    m_nGainIndex = 5;
    m_dScale0 = 1.0;
    m_bMaskEdit = false;
    m_bMaskReceived = false;
    std::memset(m_pMaskBufBit, 0, sizeof(m_pMaskBufBit));

    m_psMaskDlg = new maskDlg(this);
    m_psMaskDlg->hide();
    connect(this, &AlignmentDlg::sigDraw, m_psMaskDlg, &maskDlg::slotDraw);
    connect(this, &AlignmentDlg::sigEraserFree, m_psMaskDlg, &maskDlg::slotEraserFree);
    connect(this, &AlignmentDlg::sigEraserAll, m_psMaskDlg, &maskDlg::slotEraserAll);
    // The editor is a window of its own and takes the keyboard while it is shown.
    m_psMaskDlg->installEventFilter(this);

    // Windows XP is not a target, so Korean always gets the later Windows' face.
    setFont(dialogfont::forLanguage(m_psLangData != nullptr ? m_psLangData->getLanguageIndex() : -1));
}

AlignmentDlg::~AlignmentDlg() = default;

// Makes the widgets direct children of the view without a layout manager, so layoutDisplay and
// layoutMaskTools must give them their positions in window coordinates.
void AlignmentDlg::buildForm()
{
    setObjectName(QStringLiteral("AlignmentDlg"));
    setWindowTitle(QStringLiteral("AlignmentDlg"));
    const QString sCameraStyle = QStringLiteral("background-color: rgb(255, 255, 255);");
    auto makeCamera = [&](const char *name) {
        auto *pLabel = new QLabel(this);
        pLabel->setObjectName(QLatin1String(name));
        pLabel->setStyleSheet(sCameraStyle);
        pLabel->setFrameShape(QFrame::Panel);
        pLabel->setAlignment(Qt::AlignCenter);
        // layoutDisplay centres the label with the halves 320 and 180 and sets this size again, so
        // these numbers must change together.
        pLabel->resize(640, 360);
        return pLabel;
    };
    auto makeButton = [&](const char *name, const QString &text) {
        auto *pButton = new QPushButton(text, this);
        pButton->setObjectName(QLatin1String(name));
        // Push buttons in a QDialog are auto-default unless told otherwise; with that left on,
        // Enter could press one of them and close the view.
        pButton->setAutoDefault(false);
        return pButton;
    };
    auto makeLine = [&](const char *name) {
        auto *pLine = new QFrame(this);
        pLine->setObjectName(QLatin1String(name));
        pLine->setFrameShape(QFrame::HLine);
        pLine->hide();
        return pLine;
    };
    auto makeCheck = [&](const char *name) {
        auto *pCheck = new QCheckBox(this);
        pCheck->setObjectName(QLatin1String(name));
        return pCheck;
    };
    auto makeCaption = [&](const char *name) {
        auto *pLabel = new QLabel(QStringLiteral("BRIGHTNESS"), this);
        pLabel->setObjectName(QLatin1String(name));
        return pLabel;
    };
    auto makeNumber = [&](const char *name) {
        auto *pNumber = new QLCDNumber(this);
        pNumber->setObjectName(QLatin1String(name));
        pNumber->setDigitCount(1);
        pNumber->setSegmentStyle(QLCDNumber::Flat);
        return pNumber;
    };
    auto makeSlider = [&](const char *name) {
        auto *pSlider = new QSlider(Qt::Horizontal, this);
        pSlider->setObjectName(QLatin1String(name));
        // Ten positions, one for each entry of ALIGNMENT_GAIN_TABLE. setValue clamps to this
        // range, and the one-digit number beside the slider relies on it.
        pSlider->setRange(0, 9);
        pSlider->setPageStep(1);
        return pSlider;
    };
    auto makeGroup = [&](const char *name) {
        auto *pGroup = new QGroupBox(this);
        pGroup->setObjectName(QLatin1String(name));
        return pGroup;
    };

    label1 = makeCamera("label1");
    pushButton1 = makeButton("pushButton1", QStringLiteral("OK"));
    line_topMin = makeLine("line_topMin");
    line_topMax = makeLine("line_topMax");
    line_leftMin = makeLine("line_leftMin");
    line_rightMin = makeLine("line_rightMin");
    cb_touch = makeCheck("cb_touch");
    cb_touch->hide();
    label2 = makeCamera("label2");
    pushButton2 = makeButton("pushButton2", QStringLiteral("OK"));
    checkChangeDevice1 = makeCheck("checkChangeDevice1");
    checkChangeDevice2 = makeCheck("checkChangeDevice2");
    labelBr1 = makeCaption("labelBr1");
    labelBr2 = makeCaption("labelBr2");
    numObjAlignmentViewGain1 = makeNumber("numObjAlignmentViewGain1");
    numObjAlignmentViewGain2 = makeNumber("numObjAlignmentViewGain2");
    hSlideAlignmentViewGain1 = makeSlider("hSlideAlignmentViewGain1");
    hSlideAlignmentViewGain2 = makeSlider("hSlideAlignmentViewGain2");
    groupBox1 = makeGroup("groupBox1");
    groupBox2 = makeGroup("groupBox2");
    pushB = makeButton("pushB", QString());
    pushB->setFlat(true);
    // With alpha 0, no text and a flat look the button hardly shows, yet it still takes clicks.
    pushB->setStyleSheet(QStringLiteral("background-color:rgba(246, 246, 246, 0);"));
    frameMask = new QFrame(this);
    frameMask->setObjectName(QStringLiteral("frameMask"));
    labelMask = new QLabel(this);
    labelMask->setObjectName(QStringLiteral("labelMask"));
    pushButtonEraserAll = makeButton("pushButtonEraserAll", QString());
    pushButtonEraser = makeButton("pushButtonEraser", QString());
    pushButtonEraser->setCheckable(true);
    pushButtonDraw = makeButton("pushButtonDraw", QString());
    pushButtonDraw->setCheckable(true);

    // The group boxes lie below everything else, so the gain controls stay on top of them.
    groupBox1->raise();
    groupBox2->raise();
    // Each raise puts a widget on top of the earlier ones, so the order counts where they overlap:
    // pushB lies partly over labelBr1 and must come after it to get the clicks.
    for (QWidget *pWidget : std::initializer_list<QWidget *>{label1,
                                                             pushButton1,
                                                             line_topMin,
                                                             line_topMax,
                                                             line_leftMin,
                                                             line_rightMin,
                                                             cb_touch,
                                                             label2,
                                                             pushButton2,
                                                             checkChangeDevice1,
                                                             checkChangeDevice2,
                                                             labelBr1,
                                                             labelBr2,
                                                             numObjAlignmentViewGain1,
                                                             numObjAlignmentViewGain2,
                                                             hSlideAlignmentViewGain1,
                                                             hSlideAlignmentViewGain2,
                                                             pushB,
                                                             frameMask,
                                                             labelMask,
                                                             pushButtonEraserAll,
                                                             pushButtonEraser,
                                                             pushButtonDraw})
        pWidget->raise();
    for (QWidget *pWidget : std::initializer_list<QWidget *>{frameMask, labelMask, pushButtonDraw,
                                                             pushButtonEraser, pushButtonEraserAll})
        pWidget->hide();

    connect(pushButton1, &QPushButton::clicked, this, &AlignmentDlg::clickOK);
    connect(pushButton2, &QPushButton::clicked, this, &AlignmentDlg::clickOK);
    connect(pushB, &QPushButton::clicked, this, &AlignmentDlg::clickPushB);
    // Unlike toggled, clicked is not emitted by setChecked, so convert can copy the state to the
    // other box without being called again.
    connect(checkChangeDevice1, &QCheckBox::clicked, this, &AlignmentDlg::clickConvert1);
    connect(checkChangeDevice2, &QCheckBox::clicked, this, &AlignmentDlg::clickConvert2);
    connect(hSlideAlignmentViewGain1, &QSlider::valueChanged, numObjAlignmentViewGain1,
            QOverload<int>::of(&QLCDNumber::display));
    connect(hSlideAlignmentViewGain2, &QSlider::valueChanged, numObjAlignmentViewGain2,
            QOverload<int>::of(&QLCDNumber::display));
    // The number follows valueChanged at every step, but the gain goes out only when the dragged
    // handle is let go, so one drag leads to a single sendGain.
    connect(hSlideAlignmentViewGain1, &QSlider::sliderReleased, this, &AlignmentDlg::valueAlignmentGain1);
    connect(hSlideAlignmentViewGain2, &QSlider::sliderReleased, this, &AlignmentDlg::valueAlignmentGain2);
    connect(pushButtonDraw, &QPushButton::clicked, this, &AlignmentDlg::onDraw);
    connect(pushButtonEraser, &QPushButton::clicked, this, &AlignmentDlg::onEraser);
    connect(pushButtonEraserAll, &QPushButton::clicked, this, &AlignmentDlg::onEraserAll);
    numObjAlignmentViewGain1->display(hSlideAlignmentViewGain1->value());
    numObjAlignmentViewGain2->display(hSlideAlignmentViewGain2->value());
}

// The display rectangles are in screen coordinates; subtracting the first one's corner makes them
// window coordinates. Two 1920x1080 displays side by side get rectangles at x 50 and 1970, each
// 1820 by 980. The pen is centred on the outline, so its 50 px cover the band from 25 to 75 px
// inside the edge.
void AlignmentDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QPen(QBrush(Qt::black), kFramePen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QPoint origin = m_rcDisplay[0].topLeft();
    for (const QRect &rc : m_rcDisplay) {
        // With one module the second rectangle is empty, and the inset would turn its size into
        // -100 by -100.
        if (rc.width() == 0 || rc.height() == 0)
            continue;
        painter.drawRect(rc.left() - origin.x() + kFrameInset, rc.top() - origin.y() + kFrameInset,
                         rc.width() - 2 * kFrameInset, rc.height() - 2 * kFrameInset);
    }
}

void AlignmentDlg::setCameraImage(const QImage &image, int index)
{
    if (!m_bDisplay || !isVisible())
        return;
    // With the modules exchanged, frame 0 goes to label2 and frame 1 to label1. Asking the first
    // box is enough, because convert keeps both equal.
    if (m_psDataMgr->getNumOfCamDevice() == 2 && checkChangeDevice1->isChecked())
        index = 1 - index;
    // The exchange turns a bad index into another bad one (2 becomes -1), so it is still caught
    // here; cameraLabel would take it for label2.
    if (index != 0 && index != 1)
        return;
    // The frame's buffer stays the controller's; the pixmap is a copy of its own.
    cameraLabel(index)->setPixmap(QPixmap::fromImage(image));
}

// The clicked box already holds its new state, and the other one is brought in line with it.
void AlignmentDlg::convert(QCheckBox *from, QCheckBox *to)
{
    to->setChecked(from->isChecked());
    checkChangeDevice1->setEnabled(false);
    checkChangeDevice2->setEnabled(false);
    // The last pictures belong to the old arrangement; left in place, they would stand under the
    // wrong display until the next frames arrive.
    label1->clear();
    label2->clear();
    checkChangeDevice1->setEnabled(true);
    checkChangeDevice2->setEnabled(true);
}

void AlignmentDlg::clickConvert1()
{
    convert(checkChangeDevice1, checkChangeDevice2);
}

void AlignmentDlg::clickConvert2()
{
    convert(checkChangeDevice2, checkChangeDevice1);
}

void AlignmentDlg::changeDeviceEnd()
{
    checkChangeDevice1->setEnabled(true);
    checkChangeDevice2->setEnabled(true);
}

// Position 5 gives 256; a position outside 0 to 9 is moved to the nearer end, so 12 gives 1023.
// The gain goes out for modules 0 and 1 whatever the number connected.
void AlignmentDlg::sendGain(int index)
{
    const unsigned short gain = ALIGNMENT_GAIN_TABLE[qBound(0, index, 9)];
    emit sigCamParamSendWait(gain, 0, 0);
    emit sigCamParamSendWait(gain, 0, 1);
}

// setValue updates the numbers but emits no sliderReleased, so the gain is sent here. m_nGainIndex
// is left alone: imageDisplay(false) takes it from the slider.
void AlignmentDlg::setGainIndex(int index)
{
    hSlideAlignmentViewGain1->setValue(index);
    hSlideAlignmentViewGain2->setValue(index);
    sendGain(index);
}

// Moving the other slider by setValue does not run valueAlignmentGain2 in turn, so the gain is
// sent once per release.
void AlignmentDlg::valueAlignmentGain1()
{
    const int p = hSlideAlignmentViewGain1->value();
    qDebug() << "valueAlignmentGain1(): " << p;
    hSlideAlignmentViewGain2->setValue(p);
    sendGain(p);
}

// The first slider has to follow this one, because imageDisplay(false) reads the position to keep
// from the first slider alone.
void AlignmentDlg::valueAlignmentGain2()
{
    const int p = hSlideAlignmentViewGain2->value();
    qDebug() << "valueAlignmentGain2(): " << p;
    hSlideAlignmentViewGain1->setValue(p);
    sendGain(p);
}

void AlignmentDlg::valueAlignmentGain(int value)
{
    sendGain(value);
}

// Reads the last two characters: "1.14" gives 14 and "2.05" gives 5. In "1.5" they are ".5", and
// the dot makes the result 0, which keeps the mask editor closed. The major number takes no part.
int AlignmentDlg::firmwareMinor(const QString &sVersion)
{
    if (sVersion.size() < 2)
        return 0;
    const QString sMinor = sVersion.right(2);
    for (const QChar c : sMinor) {
        // toInt alone would accept a text such as "-5", so only the digits 0 to 9 are let through.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    return sMinor.toInt();
}

void AlignmentDlg::storeEditorPicture()
{
    // What the editor shows becomes the record, so erased pixels of a received mask stay
    // erased when the record is painted into the editor again.
    cameramask::pack(m_psMaskDlg->m_imgMask, m_pMaskBufBit);
    if (!m_psMaskDlg->strokes().isEmpty()) {
        m_bMaskPainted = true;
        m_nMaskModule = m_nDevice;
    }
}

void AlignmentDlg::forgetModuleMask()
{
    qDebug() << "AlignmentDlg::forgetModuleMask(): received" << m_bMaskReceived << "painted"
             << m_bMaskPainted;
    m_bMaskReceived = false;
    m_bMaskPainted = false;
    m_nMaskModule = -1;
    std::memset(m_pMaskBufBit, 0, sizeof(m_pMaskBufBit));
}

// Turns mask editing on or off; with another number of modules or older firmware the click does
// nothing. Once editing is turned off here, a later OK writes flag 0 into the record, whereas OK
// during editing writes 1.
void AlignmentDlg::clickPushB()
{
    qDebug() << "clickPushB";
    if (m_psDataMgr->getNumOfCamDevice() != 1)
        return;
    const int nMinor = firmwareMinor(m_psDataMgr->getDeviceVersion(0));
    qDebug() << nMinor;
    if (nMinor < kMaskFirmwareMinor)
        return;
    m_bMaskEdit = !m_bMaskEdit;
    QWidget *const tools[] = {frameMask, labelMask, pushButtonDraw, pushButtonEraser, pushButtonEraserAll};
    if (!m_bMaskEdit) {
        storeEditorPicture();
        m_psMaskDlg->hide();
        for (QWidget *pWidget : tools)
            pWidget->hide();
        return;
    }
    // The editor is a window of its own and needs screen coordinates: the view's corner plus the
    // label's place in it. On a 1920x1080 display at (0, 0) that is (640, 360), right over the
    // live picture.
    m_psMaskDlg->setMaskGeometry(QRect(geometry().topLeft() + label1->geometry().topLeft(), label1->size()));
    // The received areas must be in the picture before the user paints, or packing that picture
    // later would drop them from the record.
    if (m_bMaskReceived) {
        cameramask::paint(m_pMaskBufBit, m_psMaskDlg->m_imgMask);
        m_psMaskDlg->update();
    }
    m_psMaskDlg->show();
    // From here the keyboard belongs to the editor, so Escape reaches the view through eventFilter
    // instead of keyPressEvent.
    m_psMaskDlg->activateWindow();
    m_psMaskDlg->setFocus();
    for (QWidget *pWidget : tools)
        pWidget->show();
    onDraw();
}

// A click flips a checkable button, so a second click on Draw would release it; setting both
// states outright keeps Draw down and Eraser up.
void AlignmentDlg::onDraw()
{
    qDebug() << "onDraw~~";
    pushButtonDraw->setChecked(false);
    pushButtonEraser->setChecked(false);
    pushButtonDraw->setChecked(true);
    emit sigDraw();
}

// Counterpart of onDraw: Eraser stays down however often it is clicked.
void AlignmentDlg::onEraser()
{
    pushButtonDraw->setChecked(false);
    pushButtonEraser->setChecked(false);
    pushButtonEraser->setChecked(true);
    emit sigEraserFree();
}

void AlignmentDlg::onEraserAll()
{
    qDebug() << "onEraserAll~~";
    emit sigEraserAll();
}

void AlignmentDlg::clickOK()
{
    if (!isVisible())
        return;
    hide();
    bool bMask = false;
    if (m_psDataMgr->getNumOfCamDevice() == 1) {
        // Hidden with the view already, as its child; hidden for itself too, so it does not
        // come back with the view's next show.
        if (!m_psMaskDlg->isHidden())
            m_psMaskDlg->hide();
        if (m_bMaskEdit) {
            m_pMaskBufBit[cameramask::kFlagOffset] = 1;
            qDebug() << m_psMaskDlg->m_imgMask.width();
            const int nCount = cameramask::pack(m_psMaskDlg->m_imgMask, m_pMaskBufBit);
            qDebug() << "nCount :" << nCount;
            if (!m_psMaskDlg->strokes().isEmpty()) {
                m_bMaskPainted = true;
                m_nMaskModule = m_nDevice;
            }
            m_bMaskEdit = false;
        } else {
            m_pMaskBufBit[cameramask::kFlagOffset] = 0;
        }
        // A record that holds neither the module's mask nor a painting would overwrite the
        // module's mask with zeros.
        bMask = m_bMaskReceived || m_bMaskPainted;
    }
    emit alignmentDisplayDone(checkChangeDevice1->isChecked() ? 1 : 0, bMask);
}

void AlignmentDlg::SetReceiveMask(const unsigned char *mask, int len)
{
    qDebug() << "AlignmentDlg::SetReceiveMask ==>" << len;
    if (len <= 0 || mask == nullptr)
        return;
    std::memcpy(m_pMaskBufBit, mask, static_cast<size_t>(qMin(len, cameramask::kRecordSize)));
    qDebug() << m_pMaskBufBit[cameramask::kFlagOffset];
    m_bMaskReceived = true;
    m_nMaskModule = 0; // the device link reads the mask of module 0
    // A picture still open in the editor shows the record before this one: it is made anew
    // from the strokes and this record when editing turns on again.
    if (m_bMaskEdit) {
        m_bMaskEdit = false;
        m_psMaskDlg->hide();
        for (QWidget *pWidget : std::initializer_list<QWidget *>{frameMask, labelMask, pushButtonDraw,
                                                                 pushButtonEraser, pushButtonEraserAll})
            pWidget->hide();
    }
}

void AlignmentDlg::keyPressEvent(QKeyEvent *event)
{
    // No default button and no reject: Escape is OK, every other key is left alone.
    if (event->key() == Qt::Key_Escape && isVisible()) {
        clickOK();
        return;
    }
    event->ignore();
}

// Makes Escape in the mask editor act like Escape in the view. Returning true stops the event, so
// the editor does not handle the same key as well.
bool AlignmentDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_psMaskDlg && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && isVisible()) {
        clickOK();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void AlignmentDlg::closeEvent(QCloseEvent *event)
{
    // Closed by the window manager: the same as OK, so tracking resumes.
    if (isVisible())
        clickOK();
    event->accept();
}

// QDialog's own reject would hide the view without storing the mask or emitting
// alignmentDisplayDone.
void AlignmentDlg::reject()
{
    clickOK();
}
