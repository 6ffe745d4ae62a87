// Escape and a close of the calibration window at every step of both runs, also while the
// window waits for its first paint and for a repaint: the run ends there and then, asks the
// module for nothing more, stores nothing, and tracking runs again.
#include "CalibrationTestSupport.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {

enum class Leave
{
    Escape,
    Close
};

const QVector<uint32_t> kCalibrationCommands = {
    CMD_SET_IMAGE_REVERSE, CMD_AC_BLACK_START,      CMD_AC_WHITE_START,
    CMD_AC_PATTERN_START,  CMD_AC_SENDIMG,          CMD_AC_SENDIMG_PART,
    CMD_MC_START,          CMD_MC_PATTERN_START,    CMD_MC_GET_INPUT_POINT,
    CMD_MC_CANCEL,         CMD_SET_FIX_COORD_RATIO, CMD_SET_CALIB_PARAMETER};

QByteArray markPayload(int mark)
{
    QByteArray b(4, 0);
    le::put32(reinterpret_cast<unsigned char *>(b.data()), static_cast<uint32_t>(mark));
    return b;
}

enum StepId
{
    eAutoShow,
    eAutoBlackCapture,
    eAutoWhiteRepaint,
    eAutoBlackFrame,
    eAutoWhiteCapture,
    eAutoPatternRepaint,
    eAutoPatternCapture,
    eAutoRecord,
    eManualShow,
    eManualMark,
    eManualProgress,
    eManualEarlyFinishRepaint,
    eManualPoints,
    eManualRecord,
};

class CancelRun : public ManualRunFixture
{
public:
    // The user leaves the window now.
    void leave()
    {
        hearAgain();
        m_nLeftAt = module(0).received().size();
        if (m_eLeave == Leave::Escape)
            pressKey(dlg(), Qt::Key_Escape);
        else
            dlg()->close();
    }
    // The user leaves the window in the next pass of the event loop: the nested wait of the
    // call that follows.
    void leaveInTheNextWait()
    {
        hearAgain();
        m_nLeftAt = module(0).received().size();
        if (m_eLeave == Leave::Escape)
            QCoreApplication::postEvent(dlg(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        else
            QMetaObject::invokeMethod(dlg(), "close", Qt::QueuedConnection);
    }
    // The module, silent to hold the run at its step, answers what comes next (tracking).
    void hearAgain()
    {
        module(0).setSilentFrom(0);
        module(0).setSilent(false);
    }
    // What the module reports once the step it is busy with is done.
    void moduleReports(uint32_t code)
    {
        module(0).pushPacket(kEpIn, camsim::CamSimModule::makePacket(code, 0));
    }
    void touchAll()
    {
        for (int i = 0; i < 16; ++i)
            touch(i);
    }
    QVector<uint32_t> calibrationCommandsSinceLeaving() const
    {
        QVector<uint32_t> codes;
        const QVector<camsim::ReceivedPacket> packets = modules[0]->received();
        for (int i = m_nLeftAt; i < packets.size(); ++i)
            if (kCalibrationCommands.contains(packets[i].code))
                codes.append(packets[i].code);
        return codes;
    }

    // Brings the run to the step and leaves the window there. Automatic: a step that waits for
    // a paint ends at once; while the module is busy, the window goes at once and the run ends
    // at the module's report. Manual: the run ends at once, whatever the module does after.
    void leaveAt(StepId step)
    {
        switch (step) {
        case eAutoShow:
            leaveInTheNextWait();
            ctl->startAutoCalibration();
            break;
        case eAutoBlackCapture:
            ctl->startAutoCalibration();
            leave();
            moduleReports(RES_AC_BLACK_END);
            break;
        case eAutoWhiteRepaint:
            ctl->startAutoCalibration();
            leaveInTheNextWait();
            ctl->slotACStepReport(RES_AC_BLACK_END, 0);
            break;
        case eAutoBlackFrame:
            ctl->startAutoCalibration();
            ASSERT_TRUE(waitState(ecsAUTO_CAL_WAIT_BLACK_IMAGE));
            leave();
            ctl->slotNewACImageReceived(scene().black, 0);
            break;
        case eAutoWhiteCapture:
            ctl->startAutoCalibration();
            ASSERT_TRUE(waitState(ecsAUTO_CAL_CAPTURE_WHITE_IMAGE));
            leave();
            moduleReports(RES_AC_WHITE_END);
            break;
        case eAutoPatternRepaint:
            ctl->startAutoCalibration();
            ASSERT_TRUE(waitState(ecsAUTO_CAL_CAPTURE_WHITE_IMAGE));
            leaveInTheNextWait();
            ctl->slotACStepReport(RES_AC_WHITE_END, 0);
            break;
        case eAutoPatternCapture:
            ctl->startAutoCalibration();
            ASSERT_TRUE(waitState(ecsAUTO_CAL_CAPTURE_PATTERN_IMAGE));
            leave();
            moduleReports(RES_AC_PATTERN_END);
            break;
        case eAutoRecord:
            ctl->startAutoCalibration();
            ASSERT_TRUE(waitState(ecsAUTO_CAL_WAIT_PARAMETER_ACK));
            leave();
            moduleReports(RES_AC_READY_END);
            break;
        case eManualShow:
            leaveInTheNextWait();
            ctl->startManualCalibration();
            break;
        case eManualMark:
            startManual();
            leave();
            break;
        case eManualProgress:
            startManual();
            ASSERT_TRUE(waitSeen(0));
            leave();
            break;
        case eManualEarlyFinishRepaint:
            startManual();
            ASSERT_TRUE(waitSeen(0));
            leaveInTheNextWait();
            ctl->slotMCNextStep(markPayload(0), 4, 0); // finished before the progress completed
            break;
        case eManualPoints:
            startManual();
            touchAll();
            ASSERT_TRUE(waitState(ecsMANUAL_CAL_WAIT_POINT_DATA));
            leave();
            ctl->slotMCNextStep(QByteArray(200, 0), 200, 0);
            break;
        case eManualRecord:
            startManual();
            touchAll();
            ASSERT_TRUE(waitState(ecsMANUAL_CAL_WAIT_PARAMETER_ACK));
            leave();
            ctl->slotCalibReadyEnd(0);
            break;
        }
    }

    Leave m_eLeave = Leave::Escape;
    int m_nLeftAt = 0;
};

struct Step
{
    const char *name;
    StepId id;
    uint32_t silentFrom; // the module stops answering from this command on (0: never)
};

const Step kSteps[] = {
    {"auto_show", eAutoShow, 0},
    {"auto_black_capture", eAutoBlackCapture, CMD_AC_BLACK_START},
    {"auto_white_repaint", eAutoWhiteRepaint, CMD_AC_BLACK_START},
    {"auto_black_frame", eAutoBlackFrame, CMD_AC_SENDIMG},
    {"auto_white_capture", eAutoWhiteCapture, CMD_AC_WHITE_START},
    {"auto_pattern_repaint", eAutoPatternRepaint, CMD_AC_WHITE_START},
    {"auto_pattern_capture", eAutoPatternCapture, CMD_AC_PATTERN_START},
    {"auto_record", eAutoRecord, CMD_SET_CALIB_PARAMETER},
    {"manual_show", eManualShow, 0},
    {"manual_mark", eManualMark, CMD_MC_PATTERN_START},
    {"manual_progress", eManualProgress, 0},
    {"manual_early_finish_repaint", eManualEarlyFinishRepaint, 0},
    {"manual_points", eManualPoints, CMD_MC_GET_INPUT_POINT},
    {"manual_record", eManualRecord, CMD_SET_CALIB_PARAMETER},
};

class CalibrationCancel : public CancelRun, public ::testing::WithParamInterface<std::tuple<Step, Leave>>
{
};

} // namespace

TEST_P(CalibrationCancel, EndsTheRunThereAndTracksAgain)
{
    const Step &step = std::get<0>(GetParam());
    m_eLeave = std::get<1>(GetParam());
    connectFor(1, 1);
    module(0).setSilentFrom(step.silentFrom);
    leaveAt(step.id);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitRunOver());
    auto expectEnded = [this] {
        EXPECT_TRUE(dlg()->isHidden());
        EXPECT_FALSE(dlg()->isTicking());
        EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
        EXPECT_EQ(ctl->getCalibrationState(), ecsIDLE_CALIBRATION);
        EXPECT_TRUE(module(0).tracking());
        EXPECT_TRUE(module(0).lastCalibParameter().isEmpty());
        EXPECT_TRUE(prompt.m_shown.isEmpty());
        EXPECT_TRUE(calibrationCommandsSinceLeaving().isEmpty());
    };
    expectEnded();
    // Nothing of the run comes back later: not its time-out, not the window's timer.
    clock.advance(skylomaincontrol::kCalibReportTimeoutMs);
    ctl->OnTimer();
    waitFor([] { return false; }, 50);
    expectEnded();
}

INSTANTIATE_TEST_SUITE_P(Steps, CalibrationCancel,
                         ::testing::Combine(::testing::ValuesIn(kSteps),
                                            ::testing::Values(Leave::Escape, Leave::Close)),
                         [](const ::testing::TestParamInfo<std::tuple<Step, Leave>> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Leave::Escape ? "_escape" : "_close");
                         });
