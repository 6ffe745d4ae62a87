// The alignment view from the main window's side: creating it, opening it over the live
// camera activity, forwarding frames and the module's mask, and its close.
#include "app/AlignmentDlg.h"
#include "app/Skylo.h"
#include "control/skylomaincontrol.h"
#include "foundation/ConfigFileRW.h"

#include <QDebug>

AlignmentDlg *Skylo::alignmentDlg() const
{
    return static_cast<AlignmentDlg *>(m_psAlignDlg);
}

void Skylo::setupAlignmentDlg(bool create)
{
    if (create) {
        if (m_psAlignDlg != nullptr)
            return;
        DialogData sData;
        sData.psDataMgr = m_psDataMgr;
        sData.psLangData = m_psLangData;
        auto *pDlg = new AlignmentDlg(nullptr, sData);
        m_psAlignDlg = pDlg;
        connect(pDlg, &AlignmentDlg::alignmentDisplayDone, this, &Skylo::StopAlignmentDisplay);
        connect(pDlg, &AlignmentDlg::startEnginnerMode, this, &Skylo::startEnginnerMode);
        if (m_psMainControl != nullptr) {
            connect(pDlg, &AlignmentDlg::sigCamParamSend, m_psMainControl,
                    &skylomaincontrol::slotCamParamSend);
            connect(pDlg, &AlignmentDlg::sigCamParamSendWait, m_psMainControl,
                    &skylomaincontrol::slotCamParamSendWait);
        }
        pDlg->setGainIndex(5);
        return;
    }
    AlignmentDlg *pDlg = alignmentDlg();
    if (pDlg == nullptr)
        return;
    disconnect(pDlg, &AlignmentDlg::alignmentDisplayDone, this, &Skylo::StopAlignmentDisplay);
    disconnect(pDlg, &AlignmentDlg::startEnginnerMode, this, &Skylo::startEnginnerMode);
    // At shutdown the controller is gone already, and its connections with it.
    if (m_psMainControl != nullptr)
        disconnect(pDlg, nullptr, m_psMainControl, nullptr);
    pDlg->hide();
    m_psAlignDlg = nullptr;
    delete pDlg;
}

void Skylo::StartAlignmentDisplay()
{
    AlignmentDlg *pDlg = alignmentDlg();
    if (m_psMainControl == nullptr || pDlg == nullptr)
        return;
    CallScope sScope(this);
    m_psMainControl->closeMessageBox();
    m_psMainControl->startAlignmentView(0);
    pDlg->imageDisplay(true, 0);
    pDlg->show();
    pDlg->raise();
    pDlg->activateWindow();
}

void Skylo::updateAlignImage(QImage sImage, int nDevNum)
{
    if (AlignmentDlg *pDlg = alignmentDlg())
        pDlg->setCameraImage(sImage, nDevNum);
}

void Skylo::slotReceiveMask(QByteArray mask)
{
    qDebug() << "TarvoSetupDlg::slotReceiveMask :" << mask.size();
    if (AlignmentDlg *pDlg = alignmentDlg())
        pDlg->SetReceiveMask(reinterpret_cast<const unsigned char *>(mask.constData()), mask.size());
}

void Skylo::slotDevicesOpening()
{
    // The mask the view holds is the previous opening's; a read that follows brings the
    // module's own.
    if (AlignmentDlg *pDlg = alignmentDlg())
        pDlg->forgetModuleMask();
}

void Skylo::StopAlignmentDisplay(int changeDevice, bool bMask)
{
    AlignmentDlg *pDlg = alignmentDlg();
    if (m_psMainControl == nullptr || pDlg == nullptr)
        return;
    CallScope sScope(this);
    // The records follow the modules only when the modules are exchanged; otherwise each
    // record would describe the other module from now on.
    if (changeDevice != 0 && m_psMainControl->canExchangeModules()) {
        m_psDataMgr->swapDevice();
        m_psMainControl->reopenDevicesAfterSwap();
    }
    // Back to tracking; uncalibrated modules only stop and take the wait overlay down.
    m_psMainControl->returnToAnalysis();
    pDlg->imageDisplay(false, 0);
    qDebug() << "bMask :" << bMask;
    if (bMask) {
        qDebug() << "m_psAlignDlg->m_pMaskBufBit size :" << cameramask::kRecordSize;
        m_psMainControl->sendMask(pDlg->m_pMaskBufBit, cameramask::kRecordSize);
    }
}
