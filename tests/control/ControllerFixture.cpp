#include "ControllerFixture.h"

#include "EventLoopWait.h"

#include "control/WaitDlg.h"
#include "device/CamDevCtrl.h"
#include "device/CamRecords.h"

#include <QCoreApplication>
#include <QElapsedTimer>

ControllerFixture::ControllerFixture()
{
    // Read time-outs of the receive loops pass at once and are not counted as pauses.
    bus.setTimeoutHook([](int) {});
    displays.setDisplays({QRect(0, 0, 1920, 1080)});
    platform::setDeviceNotifier(&notifier);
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
    platform::setDeviceNotifier(nullptr);
}

camsim::CamSimModule &ControllerFixture::addModule(const QByteArray &serial, bool calibrated, int major,
                                                   int minor)
{
    modules.push_back(std::make_unique<camsim::CamSimModule>(serial));
    camsim::CamSimModule &m = *modules.back();
    m.setVersion(major, minor);
    if (calibrated) {
        tEEPROM e;
        e.window_width = 1920;
        e.window_height = 1080;
        m.setEeprom(e);
    }
    bus.addModule(&m);
    return m;
}

skylomaincontrol &ControllerFixture::create()
{
    ctl = std::make_unique<skylomaincontrol>(config.get(), &lang);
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
