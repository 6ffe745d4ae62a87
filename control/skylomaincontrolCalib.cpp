// Entry points of calibration sequencing. The sequencing itself is not built yet: the slots
// are connected so the device link's reports have their receivers, and do nothing.
#include "control/skylomaincontrol.h"

#include <QDebug>

void skylomaincontrol::startAutoCalibration()
{
    qDebug() << "skylomaincontrol::startAutoCalibration(): not available";
}

void skylomaincontrol::startManualCalibration()
{
    qDebug() << "skylomaincontrol::startManualCalibration(): not available";
}

void skylomaincontrol::createCalibDlg(bool create)
{
    Q_UNUSED(create) // no calibration window without calibration sequencing
}

void skylomaincontrol::hideCalibDlg()
{
    // m_psCalibDlg stays null until the calibration window exists.
}

void skylomaincontrol::slotNewACImageReceived(QByteArray, int)
{
}

void skylomaincontrol::slotACNextStep(int)
{
}

void skylomaincontrol::slotMCNextStep(QByteArray, int, int)
{
}

void skylomaincontrol::slotMCDone()
{
}

void skylomaincontrol::slotCalibReadyEnd(int)
{
}

void skylomaincontrol::calDlgWorkingDone(int)
{
}

void skylomaincontrol::slotMCNextStepPointer()
{
}

void skylomaincontrol::slotMCPrevStepPointer(int)
{
}

void skylomaincontrol::ChangeMCInputPointOrder(float *, int)
{
}
