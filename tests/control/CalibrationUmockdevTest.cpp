// One automatic calibration through the real libusb: the simulated module in a umockdev
// testbed (run under umockdev-wrapper), from the controller's entry point to the record the
// module stores, so the frame transfer, the engine and the record meet outside the in-process
// seam too.
#include "CamSimCalibration.h"
#include "CamSimUmockdev.h"
#include "EventLoopWait.h"
#include "FakeDeviceNotifier.h"
#include "FakeDisplaySource.h"
#include "FakeTime.h"
#include "RecordingInputPorts.h"
#include "ScriptedMessagePrompt.h"
#include "TempDataFolder.h"
#include "control/CalibDlg.h"
#include "control/skylomaincontrol.h"
#include "device/CamPacket.h"
#include "device/CamRecords.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/LanguageData.h"

#include <QWidget>

#include <gtest/gtest.h>

// The run is driven by the controller's own event handling, and the test only starts it and waits.
// The module's packet log then shows what was sent, and its last record is decoded and compared
// with the model that drew the frames.
TEST(CalibrationUmockdev, AutomaticRunStoresTheRecordInTheModule)
{
    camsim::CamSimModule module("SIM-UMOCK-1");
    tEEPROM eeprom;
    eeprom.window_width = 1920;
    eeprom.window_height = 1080;
    module.setEeprom(eeprom);
    // Lens code 2 belongs to the lens selection 1 made in the settings below. The two must agree,
    // or the frames would show another lens than the controller fits.
    const camsim::CalibrationScene &scene = camsim::calibrationScene(2, 10, 1920, 1080, false, false);
    camsim::loadAutoCalibration(module, scene);
    camsim::CamSimUmockdev testbed;
    // Without the wrapper the test is skipped rather than failed, before any module is added to
    // the testbed.
    if (!camsim::CamSimUmockdev::available())
        GTEST_SKIP() << "needs umockdev-wrapper";
    testbed.addModule(&module);

    testsupport::TempDataFolder folder;
    testsupport::FakeClock clock;
    testsupport::FakeSleeper sleeper{&clock};
    testsupport::FakeDisplaySource displays;
    displays.setDisplays({QRect(0, 0, 1920, 1080)});
    platform::FakeDeviceNotifier notifier;
    const auto notifierInstall = platform::deviceNotifier.install(&notifier);
    testsupport::RecordingTouchPort touchPort;
    testsupport::RecordingMousePort mousePort;
    testsupport::RecordingWindowPort windowPort;
    ScriptedMessagePrompt prompt;
    ConfigFileRW config;
    LanguageData lang;
    lang.loadLanguageData(7);
    config.setLensSelect(1);
    config.setPenSelect(2);
    QWidget mainWindow;
    {
        skylomaincontrol ctl(&config, &lang);
        ctl.setParent(&mainWindow);
        ctl.systemStateChange(esysCONNECTION_START, -1);
        ASSERT_EQ(ctl.getThreadState(), etaTRACKING);
        // Dropping the packets of the connection makes the counts below cover the calibration
        // alone.
        module.clearReceived();
        ctl.startAutoCalibration();
        // An idle calibration state is not enough, since tracking must also be back before the
        // module is inspected.
        EXPECT_TRUE(testsupport::waitFor(
            [&] {
                return ctl.getCalibrationState() == ecsIDLE_CALIBRATION &&
                       ctl.getThreadState() == etaTRACKING;
            },
            60000));
        EXPECT_TRUE(prompt.m_shown.isEmpty());
        // Three images, black, white and pattern, take 81 requests each, 243 in all.
        EXPECT_EQ(module.count(CMD_AC_SENDIMG), 3 * 81);
        ASSERT_EQ(module.count(CMD_SET_CALIB_PARAMETER), 1);
        const QByteArray bytes = module.lastCalibParameter();
        const tCalibParameter rec =
            readCalibParameter(reinterpret_cast<const unsigned char *>(bytes.constData()));
        EXPECT_EQ(rec.width, 1920);
        EXPECT_EQ(rec.lensCode, 2);
        // The stored model maps the pattern's middle where the truth does.
        double x = 0, y = 0, tx = 0, ty = 0;
        {
            // The screen middle (960, 540) is taken through the true model to a camera pixel (u,
            // v). That one pixel is then mapped back to the screen twice, by the stored model and
            // by the truth, and the two results may differ by at most 1.0 in x and in y.
            const synthcam::SyntheticCamera camera(scene.settings);
            double u = 0, v = 0;
            ASSERT_TRUE(synthcam::modelScreenToCamera(scene.settings.model, 960, 540, u, v));
            synthcam::Model fitted;
            std::copy(std::begin(rec.m_tp), std::end(rec.m_tp), fitted.begin());
            synthcam::modelCameraToScreen(fitted, u, v, x, y);
            camera.truthScreenPoint(u, v, tx, ty);
        }
        EXPECT_NEAR(x, tx, 1.0);
        EXPECT_NEAR(y, ty, 1.0);
        EXPECT_TRUE(module.eeprom().isCalibrated());
        EXPECT_TRUE(module.tracking());
        // Tracking is running again at this point, so it is stopped before the devices are closed,
        // while the module and the testbed still exist.
        ctl.StopDevice();
        ctl.closeAllDevices();
    }
}
