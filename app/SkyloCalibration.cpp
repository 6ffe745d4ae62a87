// The tray's (and the wizard's) calibration actions: the controller checks and runs them.
#include "app/Skylo.h"

#include "control/skylomaincontrol.h"

#include <QDebug>

void Skylo::StartACalibration()
{
    qDebug() << "Skylo::StartACalibration()";
    m_psMainControl->startAutoCalibration();
}

void Skylo::StartMCalibration()
{
    qDebug() << "Skylo::StartMCalibration()";
    m_psMainControl->startManualCalibration();
}
