/*
 * Sets up and tears down the controller that the tests drive. A test adds its simulated modules,
 * then either calls create() for an idle controller or connectModules(), which creates one if
 * needed and starts the connection. Both hand back the controller held in ctl, which waitVisible()
 * reads without a check, so one must exist by then.
 */
#include "ControllerFixture.h"

#include "EventLoopWait.h"

#include "control/WaitDlg.h"
#include "device/CamDevCtrl.h"
#include "device/CamRecords.h"

#include <QCoreApplication>
#include <QElapsedTimer>

ControllerFixture::ControllerFixture()
{
    config = std::make_unique<ConfigFileRW>();
    lang.loadLanguageData(7);
    mainWindow.setWindowTitle("Plenvar Driver");
}

ControllerFixture::~ControllerFixture()
{
    // As the main window closes: stop, close, then delete, all before the bus goes.
    if (ctl) {
        ctl->StopDevice();
        ctl->closeAllDevices();
        ctl.reset();
    }
}

camsim::CamSimModule &ControllerFixture::addModule(const QByteArray &serial, bool calibrated, int major,
                                                   int minor)
{
    camsim::CamSimModule &m = SystemRig::addModule(serial, calibrated);
    m.setVersion(major, minor);
    return m;
}

skylomaincontrol &ControllerFixture::create()
{
    ctl = std::make_unique<skylomaincontrol>(config.get(), &lang);
    // The window becomes the parent while ctl stays the owner; the destructor's reset deletes the
    // controller before the window could.
    ctl->setParent(&mainWindow);
    return *ctl;
}

skylomaincontrol &ControllerFixture::connectModules()
{
    if (!ctl)
        create();
    ctl->systemStateChange(esysCONNECTION_START, -1);
    return *ctl;
}

bool ControllerFixture::waitFor(const std::function<bool()> &pred, int guardMs)
{
    return testsupport::waitFor(pred, guardMs);
}

bool ControllerFixture::waitVisible() const
{
    return ctl->waitDlg()->isVisible();
}
