// Laying the alignment view out over the displays of the modules, scaled per display.
#include "app/AlignmentDlg.h"

#include "app/WidgetTextFit.h"
#include "app/maskDlg.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/LanguageData.h"
#include "foundation/SkyloUtils.h"

#include <QCheckBox>
#include <QDebug>
#include <QFrame>
#include <QGroupBox>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <utility>

namespace {

// Places the view's widgets over one display or two side by side. imageDisplay fetches the display
// rectangles and the first scale, sizes the window, then calls layoutDisplay for each display and
// layoutMaskTools for a single module's tools; both need m_rcDisplay and m_dScale0 set beforehand.
// Control sizes and gaps grow with the scale, while the camera picture stays 640 by 360.
constexpr int kWideDisplay = 1280;

int trunc(double value)
{
    return static_cast<int>(value);
}

} // namespace

void AlignmentDlg::imageDisplay(bool bDisplay, int device)
{
    const int nModules = m_psDataMgr->getNumOfCamDevice();
    qDebug() << "AlignmentDlg::imageDisplay(): bDisplay =" << bDisplay << "getNumOfCamDevice =" << nModules
             << "getMonitor =" << m_psDataMgr->getMonitor();
    if (!bDisplay) {
        m_bDisplay = false;
        m_nGainIndex = hSlideAlignmentViewGain1->value();
        hide();
        return;
    }

    m_bDisplay = true;
    // A record of another module is not this one's to be written back.
    m_nDevice = device;
    if (m_nMaskModule >= 0 && m_nMaskModule != device)
        forgetModuleMask();
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    m_rcDisplay[0] = QRect(0, 0, 0, 0);
    m_rcDisplay[1] = QRect(0, 0, 0, 0);
    if (nModules == 1) {
        m_rcDisplay[0] = SkyloUtils::getMonitorRect(m_psDataMgr->getMonitor());
        qDebug() << m_rcDisplay[0];
        m_dScale0 = SkyloUtils::getScaleFactor(m_rcDisplay[0]);
        setGeometry(m_rcDisplay[0]);
    } else {
        SkyloUtils::getWindowRect(m_rcDisplay);
        qDebug() << m_rcDisplay[0] << m_rcDisplay[1];
        m_dScale0 = SkyloUtils::getScaleFactor(m_rcDisplay[0]);
        setGeometry(m_rcDisplay[0].left(), m_rcDisplay[0].top(),
                    m_rcDisplay[0].width() + m_rcDisplay[1].width(), m_rcDisplay[0].height());
    }

    // A session that ended without OK may have left the editor open.
    if (m_bMaskEdit) {
        storeEditorPicture();
        m_bMaskEdit = false;
    }
    m_psMaskDlg->hide();
    layoutDisplay(0, nModules);
    layoutDisplay(1, nModules);
    layoutMaskTools();
    cb_touch->hide();
    for (QFrame *pLine : {line_topMin, line_topMax, line_leftMin, line_rightMin})
        pLine->hide();

    hSlideAlignmentViewGain1->setValue(m_nGainIndex);
    hSlideAlignmentViewGain2->setValue(m_nGainIndex);
    sendGain(m_nGainIndex);
    SkyloUtils::sleepMs(500);
}

void AlignmentDlg::layoutDisplay(int i, int nModules)
{
    QLabel *pCamera = cameraLabel(i);
    QPushButton *pOk = i == 0 ? pushButton1 : pushButton2;
    QCheckBox *pToggle = i == 0 ? checkChangeDevice1 : checkChangeDevice2;
    QGroupBox *pGroup = i == 0 ? groupBox1 : groupBox2;
    QLabel *pCaption = i == 0 ? labelBr1 : labelBr2;
    QSlider *pSlider = i == 0 ? hSlideAlignmentViewGain1 : hSlideAlignmentViewGain2;
    QLCDNumber *pNumber = i == 0 ? numObjAlignmentViewGain1 : numObjAlignmentViewGain2;

    pToggle->setChecked(false);
    const QRect rc = m_rcDisplay[i];
    if (rc.width() == 0 || rc.height() == 0) {
        for (QWidget *pWidget :
             std::initializer_list<QWidget *>{pCamera, pOk, pToggle, pGroup, pCaption, pSlider, pNumber})
            pWidget->hide();
        return;
    }
    const double s = i == 0 ? m_dScale0 : SkyloUtils::getScaleFactor(rc);
    qDebug() << "dpiRatio ="
             << "[" << i << "]" << s;
    const int L = rc.left();
    const int T = rc.top();
    const int W = rc.width();
    const int H = rc.height();
    const int L0 = m_rcDisplay[0].left();
    const int T0 = m_rcDisplay[0].top();

    pCamera->setGeometry(L + W / 2 - 320 - L0, T + H / 2 - 180 - T0, 640, 360);
    pCamera->show();

    const int okX = trunc(L + W / 2 - 60 * s - L0);
    const int okY = trunc(T + H - 120 * s - T0);
    pOk->setGeometry(okX, okY, trunc(120 * s), trunc(30 * s));
    textfit::fitWidget(pOk, QStringLiteral("OK"), font());
    pOk->show();

    if (nModules == 2) {
        const int R = okX + trunc(120 * s) - 1;
        pToggle->setGeometry(trunc(R + 20 * s), okY, trunc(180 * s), trunc(30 * s));
        textfit::fitWidget(pToggle, m_psLangData != nullptr ? m_psLangData->getConfigText(27) : QString(),
                           font());
        pToggle->show();
    } else {
        pToggle->hide();
    }

    int gx = 0;
    int gy = 0;
    if (W >= kWideDisplay) {
        gx = trunc(L + W / 2 + 320 + 5 * s - L0);
        gy = T + H / 2 - 180 - T0;
    } else {
        gx = trunc(L + W / 2 - 115 * s - L0);
        gy = trunc(T + H / 2 + 180 + 5 * s - T0);
    }
    pGroup->setGeometry(gx, gy, trunc(230 * s), trunc(70 * s));
    pCaption->setGeometry(trunc(gx + 14 * s), trunc(gy + 7 * s), trunc(191 * s), trunc(20 * s));
    pSlider->setGeometry(trunc(gx + 15 * s), trunc(gy + 30 * s), trunc(150 * s), trunc(25 * s));
    pNumber->setGeometry(trunc(gx + 180 * s), trunc(gy + 30 * s), trunc(45 * s), trunc(25 * s));
    textfit::fitWidget(pCaption, QStringLiteral("BRIGHTNESS"), font());
    for (QWidget *pWidget : std::initializer_list<QWidget *>{pGroup, pCaption, pSlider, pNumber})
        pWidget->show();
}

void AlignmentDlg::layoutMaskTools()
{
    QWidget *const tools[] = {frameMask, labelMask, pushButtonDraw, pushButtonEraser, pushButtonEraserAll};
    for (QWidget *pWidget : tools)
        pWidget->hide();
    if (m_psDataMgr->getNumOfCamDevice() != 1) {
        pushB->hide();
        return;
    }
    const double s = m_dScale0;
    const int W0 = m_rcDisplay[0].width();
    const int H0 = m_rcDisplay[0].height();
    int bx = 0;
    int by = 0;
    if (W0 >= kWideDisplay) {
        bx = W0 / 2 + 320 + trunc(5 * s);
        by = H0 / 2 - 180;
    } else {
        bx = W0 / 2 - trunc(230 * s) / 2;
        by = H0 / 2 + 180 + trunc(5 * s);
    }
    qDebug() << "monitor index : " << m_psDataMgr->getMonitor() << "xBox :" << bx << "yBox :" << by;

    pushB->setGeometry(bx + trunc(10 * s), by + trunc(8 * s), trunc(14 * s), trunc(20 * s));
    pushB->show();
    frameMask->setGeometry(bx, by + trunc(90 * s), trunc(230 * s), trunc(90 * s));
    frameMask->setStyleSheet(QStringLiteral("border: 1px solid rgb(220, 220, 220);"));
    labelMask->setGeometry(bx + trunc(5 * s), by + trunc(97 * s), trunc(220 * s), trunc(20 * s));
    const bool bRtl = m_psLangData != nullptr && m_psLangData->isRightToLeft();
    labelMask->setLayoutDirection(bRtl ? Qt::RightToLeft : Qt::LeftToRight);
    pushButtonDraw->setGeometry(bx + trunc(10 * s), by + trunc(127 * s), trunc(64 * s), trunc(40 * s));
    pushButtonEraser->setGeometry(bx + trunc(83 * s), by + trunc(127 * s), trunc(64 * s), trunc(40 * s));
    pushButtonEraserAll->setGeometry(bx + trunc(156 * s), by + trunc(127 * s), trunc(64 * s), trunc(40 * s));
    const std::pair<QWidget *, int> sTexts[] = {
        {labelMask, 34}, {pushButtonDraw, 35}, {pushButtonEraser, 36}, {pushButtonEraserAll, 37}};
    for (const auto &sText : sTexts)
        textfit::fitWidget(sText.first,
                           m_psLangData != nullptr ? m_psLangData->getConfigText(sText.second) : QString(),
                           font());
}
