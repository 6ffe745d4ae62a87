// The tray's calibration entries reach the controller and run to the end.
#include "CamSimCalibration.h"
#include "EventLoopWait.h"
#include "SkyloFixture.h"
#include "app/SkyloTray.h"
#include "control/CalibDlg.h"
#include "control/skylomaincontrol.h"
#include "device/CamPacket.h"
#include "foundation/ConfigFileRW.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>

namespace {

using SkyloCalibrationTest = SkyloFixture;
using testsupport::waitFor;

TEST_F(SkyloCalibrationTest, TrayAutoCalibrationStoresTheRecordAndTracksAgain)
{
    camsim::CamSimModule &module = addModule("SIM-0001");
    // The scene is loaded before the start and matches the 1920 x 1080 display on which the
    // calibration runs.
    camsim::loadAutoCalibration(module, camsim::calibrationScene(2, 10, 1920, 1080, false, false));
    Skylo &w = start();
    w.getConfigData()->setLensSelect(1);
    w.getConfigData()->setPenSelect(2);
    // Clears the traffic of the connection, so the single parameter command counted below belongs
    // to the calibration.
    module.clearReceived();
    w.tray()->getAction(SkyloTray::eAutoCalibration)->trigger();
    skylomaincontrol *c = w.mainControl();
    // Waits for the end of the calibration and for the return to tracking, because the checks
    // below look at both the stored record and the module's tracking.
    ASSERT_TRUE(waitFor([c] {
        return c->getCalibrationState() == ecsIDLE_CALIBRATION && c->getThreadState() == etaTRACKING;
    }));
    EXPECT_EQ(module.count(CMD_SET_CALIB_PARAMETER), 1);
    EXPECT_EQ(c->calibResult(0), 1);
    EXPECT_TRUE(module.eeprom().isCalibrated());
    EXPECT_TRUE(module.tracking());
    EXPECT_TRUE(c->m_psCalibDlg->isHidden());
}

TEST_F(SkyloCalibrationTest, TrayManualCalibrationShowsTheMarksUntilEscape)
{
    camsim::CamSimModule &module = addModule("SIM-0001");
    // Holding the marks keeps the run at the first one, which is why the request list below
    // contains just mark 0.
    module.setHoldMarks(true);
    Skylo &w = start();
    w.getConfigData()->setLensSelect(1);
    module.clearReceived();
    w.tray()->getAction(SkyloTray::eManualCalibration)->trigger();
    skylomaincontrol *c = w.mainControl();
    EXPECT_EQ(c->getThreadState(), etaMANUAL_CALIBRATION);
    ASSERT_TRUE(c->m_psCalibDlg->isVisible());
    EXPECT_EQ(c->m_psCalibDlg->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(module.count(CMD_MC_START), 1);
    EXPECT_EQ(module.markRequests(), QVector<int>{0});
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes straight to the dialog, so the test does not depend on keyboard focus. The
    // return to tracking may come later, hence the wait.
    QCoreApplication::sendEvent(c->m_psCalibDlg, &escape);
    ASSERT_TRUE(waitFor([c] { return c->getThreadState() == etaTRACKING; }));
    EXPECT_TRUE(c->m_psCalibDlg->isHidden());
}

} // namespace
