// The tray's calibration entries reach the controller and run to the end.
#include "CamSimCalibration.h"
#include "EventLoopWait.h"
#include "SkyloFixture.h"
#include "app/SkyloTray.h"
#include "control/CalibDlg.h"
#include "control/skylomaincontrol.h"
#include "device/CamPacket.h"
#include "foundation/ConfigFileRW.h"

#include "platform/shell/EndSessionFeeder.h"
#include "platform/shell/WindowMessageEntry.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <csignal>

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

enum class Ask
{
    Exit,
    EndOfSession // SIGTERM
};

enum CloseState
{
    eAutoShow,          // the window waits for its first paint
    eAutoWhiteRepaint,  // the window waits for the white screen's paint
    eAutoCapture,       // the module captures
    eAutoLostPacket,    // an image packet never comes
    eManualShow,        // the window waits for its first paint
    eManualProgress,    // the pen is on the mark
    eManualEarlyFinish, // the window repaints for a mark finished before its progress
    eManualBusy,        // the module finishes every mark at once: repaint after repaint
};

struct CloseCase
{
    const char *name;
    CloseState state;
};

class SkyloCalibrationClose : public SkyloFixture,
                              public ::testing::WithParamInterface<std::tuple<CloseCase, Ask>>
{
};

// Asked to end in any state of a calibration, the program ends: the calibration first, so that
// the call running it returns, then everything else.
TEST_P(SkyloCalibrationClose, EndsTheCalibrationThenTheProgram)
{
    const CloseState eState = std::get<0>(GetParam()).state;
    const Ask eAsk = std::get<1>(GetParam());
    camsim::CamSimModule &module = addModule("SIM-0001");
    camsim::loadAutoCalibration(module, camsim::calibrationScene(2, 10, 1920, 1080, false, false));
    platform::EndSessionFeeder feeder(platform::windowMessageEntry());
    ASSERT_TRUE(feeder.ownsSignal());
    Skylo &w = start();
    w.getConfigData()->setLensSelect(1);
    skylomaincontrol *c = w.mainControl();
    QAction *pAuto = w.tray()->getAction(SkyloTray::eAutoCalibration);
    QAction *pManual = w.tray()->getAction(SkyloTray::eManualCalibration);
    module.clearReceived();
    // The user or the session asks the program to end; it is heard in the next pass of an
    // event loop, whichever that is. A module held silent at a step hears the shutdown.
    auto askToEnd = [&] {
        module.setSilentFrom(0);
        module.setSilent(false);
        if (eAsk == Ask::Exit)
            QTimer::singleShot(0, &w, [&w] { w.tray()->getAction(SkyloTray::eExit)->trigger(); });
        else
            ::raise(SIGTERM);
    };

    // As in the program: everything comes from its own event loop.
    QEventLoop sProgramLoop;
    QTimer::singleShot(0, &sProgramLoop, [&] {
        switch (eState) {
        case eAutoShow:
            askToEnd();
            pAuto->trigger();
            break;
        case eAutoWhiteRepaint:
            module.setSilentFrom(CMD_AC_BLACK_START);
            pAuto->trigger();
            askToEnd();
            c->slotACStepReport(RES_AC_BLACK_END, 0);
            break;
        case eAutoCapture:
            module.setSilentFrom(CMD_AC_BLACK_START);
            pAuto->trigger();
            askToEnd();
            break;
        case eAutoLostPacket:
            module.loseImagePacket(77);
            pAuto->trigger();
            waitFor([&] { return module.count(CMD_AC_SENDIMG_PART) > 0; });
            askToEnd();
            break;
        case eManualShow:
            askToEnd();
            pManual->trigger();
            break;
        case eManualProgress:
            module.setHoldMarks(true);
            pManual->trigger();
            waitFor([&] { return c->m_psCalibDlg->isTicking(); });
            askToEnd();
            break;
        case eManualEarlyFinish: {
            module.setHoldMarks(true);
            pManual->trigger();
            waitFor([&] { return c->m_psCalibDlg->isTicking(); });
            askToEnd();
            const QByteArray mark0(4, 0);
            c->slotMCNextStep(mark0, 4, 0);
            break;
        }
        case eManualBusy:
            pManual->trigger();
            waitFor([&] { return module.markRequests().size() > 3; });
            askToEnd();
            break;
        }
    });
    QTimer::singleShot(10000, &sProgramLoop, &QEventLoop::quit); // the bound
    sProgramLoop.exec();                                         // the shutdown ends it
    EXPECT_EQ(w.mainControl(), nullptr);
    EXPECT_EQ(w.tray(), nullptr);
    EXPECT_EQ(bus.openHandles(), 0);
    EXPECT_EQ(storedModuleCount(), 0);
    EXPECT_EQ(module.transferMode(), 0);
    EXPECT_EQ(module.count(CMD_SET_CALIB_PARAMETER), 0);
}

INSTANTIATE_TEST_SUITE_P(
    States, SkyloCalibrationClose,
    ::testing::Combine(::testing::Values(CloseCase{"auto_show", eAutoShow},
                                         CloseCase{"auto_white_repaint", eAutoWhiteRepaint},
                                         CloseCase{"auto_capture", eAutoCapture},
                                         CloseCase{"auto_lost_packet", eAutoLostPacket},
                                         CloseCase{"manual_show", eManualShow},
                                         CloseCase{"manual_progress", eManualProgress},
                                         CloseCase{"manual_early_finish", eManualEarlyFinish},
                                         CloseCase{"manual_busy", eManualBusy}),
                       ::testing::Values(Ask::Exit, Ask::EndOfSession)),
    [](const ::testing::TestParamInfo<std::tuple<CloseCase, Ask>> &info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Ask::Exit ? "_exit" : "_sigterm");
    });

} // namespace
