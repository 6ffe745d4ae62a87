#pragma once

#include "CamSimBus.h"
#include "CamSimModule.h"
#include "FakeDeviceNotifier.h"
#include "FakeDisplaySource.h"
#include "FakeTime.h"
#include "RecordingInputPorts.h"
#include "ScriptedMessagePrompt.h"
#include "TempAutostartFolder.h"
#include "TempDataFolder.h"
#include "device/CamRecords.h"

#include <QByteArray>

#include <memory>
#include <vector>

namespace testsupport {

// What the controller and the main window stand on in tests: simulated camera modules on an
// in-process bus, fake time, one 1920 by 1080 display, a fake device notifier, recording
// input ports and message boxes answered at once.
struct SystemRig
{
    SystemRig()
    {
        // Read time-outs of the receive loops pass at once and are not counted as pauses.
        bus.setTimeoutHook([](int) {});
        displays.setDisplays({QRect(0, 0, 1920, 1080)});
    }

    // A module on the bus; calibrated ones hold a 1920 by 1080 window.
    camsim::CamSimModule &addModule(const QByteArray &serial, bool calibrated = true)
    {
        modules.push_back(std::make_unique<camsim::CamSimModule>(serial));
        camsim::CamSimModule &module = *modules.back();
        if (calibrated) {
            tEEPROM eeprom;
            eeprom.window_width = 1920;
            eeprom.window_height = 1080;
            module.setEeprom(eeprom);
        }
        bus.addModule(&module);
        return module;
    }

    TempDataFolder folder;
    TempAutostartFolder autostart;
    FakeClock clock;
    FakeSleeper sleeper{&clock};
    FakeDisplaySource displays;
    platform::FakeDeviceNotifier notifier;
    RecordingTouchPort touchPort;
    RecordingMousePort mousePort;
    RecordingWindowPort windowPort;
    ScriptedMessagePrompt prompt;
    camsim::CamSimBus bus;
    std::vector<std::unique_ptr<camsim::CamSimModule>> modules;
    platform::ServiceInstall<platform::DeviceNotifier> notifierInstall =
        platform::deviceNotifier.install(&notifier);
};

} // namespace testsupport
