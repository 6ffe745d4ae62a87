#include "app/EngineerMode.h"

#include "app/DialogFont.h"
#include "foundation/SkyloUtils.h"
#include "ui_EngineerMode.h"

#include <QDebug>

EngineerMode::EngineerMode(QWidget *parent, const EngineerModeRecord &sRecord)
    : QDialog(parent), m_pUi(new Ui::EngineerMode), m_psDataMgr(sRecord.psDataMgr), m_nDevNum(sRecord.nDevNum)
{
    m_pUi->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // Fixed English texts in fixed fields, measured for the dialog font.
    QFont sFont = dialogfont::named("Tahoma");
    sFont.setPointSizeF(font().pointSizeF());
    setFont(sFont);

    // Bottom right of the module's display. A module without a display gets an empty
    // rectangle (right and bottom -1), which puts the dialog off screen, above and left.
    QRect sRects[2];
    SkyloUtils::getWindowRect(sRects);
    const QRect sDisplay = (m_nDevNum == 0 || m_nDevNum == 1) ? sRects[m_nDevNum] : QRect();
    move(sDisplay.right() - kWidth - kEdgeGap, sDisplay.bottom() - kHeight - kEdgeGap);
    qDebug() << "EngineerMode::EngineerMode()" << m_nDevNum << sDisplay << pos();

    connect(m_pUi->pushButtonSend, &QPushButton::clicked, this, &EngineerMode::clickSend);
    connect(m_pUi->pushButton, &QPushButton::clicked, this, &EngineerMode::clickOk);
    connect(m_pUi->pushButtonReset, &QPushButton::clicked, this, &EngineerMode::clickReset);
    connect(m_pUi->chkTrackingSave, &QCheckBox::clicked, this, &EngineerMode::clickSaveTracking);

    m_eDisplayMode = avmALIGNMENT_VIEW;
    m_pUi->radioDisp_AV->setChecked(true);
}

EngineerMode::~EngineerMode() = default;

void EngineerMode::resetDisplayMode()
{
    m_eDisplayMode = avmALIGNMENT_VIEW;
    m_pUi->radioDisp_AV->setChecked(true);
    emit engModeCamUpDate(m_nDevNum, m_eDisplayMode, true);
}

void EngineerMode::clickOk()
{
    // The object stays until the main window deletes or replaces it. The click is still
    // being delivered through the native window: it goes once that has returned.
    hide();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isHidden())
                destroy(true, true);
        },
        Qt::QueuedConnection);
}

void EngineerMode::clickSend()
{
    // Sent as typed: the labels ask for hexadecimal, the receiver reads it.
    m_sStrAddr = m_pUi->lineEditAddr->text();
    m_sStrValue = m_pUi->lineEditValue->text();
    emit engModeCamParamSend(m_nDevNum, m_sStrAddr, m_sStrValue);
}

void EngineerMode::clickReset()
{
    // The mode is sent again, not changed.
    emit engModeCamUpDate(m_nDevNum, m_eDisplayMode, false);
}

void EngineerMode::clickDisp_AV()
{
}
void EngineerMode::clickDisp_ACal()
{
}
void EngineerMode::clickDisp_Pen_MCal()
{
}
void EngineerMode::clickDisp_Finger()
{
}
void EngineerMode::clickDisp_Pen_Analysis()
{
}
void EngineerMode::clickDisp_Finger_Analysis()
{
}
void EngineerMode::clickSaveTracking()
{
}
