// Manual calibration against the simulated module: the user's pen on each mark, seen by the
// module through a known model, to the record stored in the module.
#include "CalibrationTestSupport.h"

#include "calibration/CalibEngineState.h"
#include "control/MCIndexTable.h"
#include "foundation/CalibPointCount.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

const int kOrder00[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};

using ManualRun = ManualRunFixture;

struct Mounting
{
    const char *name;
    bool ceiling;
    bool rear;
};

class ManualMounting : public ManualRun, public ::testing::WithParamInterface<Mounting>
{
};

} // namespace

TEST_P(ManualMounting, SixteenMarksToTheStoredRecord)
{
    connectFor(1, 1, GetParam().ceiling, GetParam().rear);
    startManual();
    EXPECT_EQ(dlg()->cursor().shape(), Qt::BlankCursor);
    for (int i = 0; i < 16; ++i)
        touch(i);
    ASSERT_TRUE(waitRunOver());
    EXPECT_TRUE(prompt.m_shown.isEmpty());
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
    EXPECT_TRUE(dlg()->isHidden());
    EXPECT_EQ(dlg()->cursor().shape(), Qt::ArrowCursor);

    QVector<int> expected;
    for (int i = 0; i < 16; ++i)
        expected.append(i);
    EXPECT_EQ(module(0).markRequests(), expected);
    EXPECT_EQ(module(0).count(CMD_MC_START), 1);
    EXPECT_EQ(module(0).count(CMD_MC_GET_INPUT_POINT), 1);

    // Engine point k pairs mark kOrder00[k] with the touch of the mark that the mounting puts
    // in its place, so the model maps into the window as the module sees it, like the
    // automatic one.
    const int *table = getMCIndexTable(GetParam().ceiling, GetParam().rear);
    ASSERT_NE(table, nullptr);
    for (int k = 0; k < 16; ++k) {
        const int mark = kOrder00[k];
        EXPECT_NEAR(calib::ac_pattern_center_twk[k].x, m_touches[table[k]].x(), 1e-3) << k;
        EXPECT_NEAR(calib::ac_pattern_center_twk[k].y, m_touches[table[k]].y(), 1e-3) << k;
        EXPECT_FLOAT_EQ(float(calib::CalibInformation.ac_window_points[k].x), m_fMarks[2 * mark]) << k;
        EXPECT_FLOAT_EQ(float(calib::CalibInformation.ac_window_points[k].y), m_fMarks[2 * mark + 1]) << k;
    }
    const tCalibParameter rec = storedRecord(0);
    EXPECT_EQ(rec.width, 1920);
    EXPECT_EQ(rec.height, 1080);
    EXPECT_EQ(rec.ceiling, GetParam().ceiling ? 1 : 0);
    EXPECT_EQ(rec.rear, GetParam().rear ? 1 : 0);
    EXPECT_EQ(rec.lensCode, 2);
    EXPECT_LT(maxModelError(scene(), rec.m_tp, true), 1.5);
    EXPECT_EQ(ctl->calibResult(0), 1);
}

INSTANTIATE_TEST_SUITE_P(Mountings, ManualMounting,
                         ::testing::Values(Mounting{"front", false, false}, Mounting{"rear", false, true},
                                           Mounting{"ceiling", true, false},
                                           Mounting{"ceiling_rear", true, true}),
                         [](const ::testing::TestParamInfo<Mounting> &info) { return info.param.name; });

TEST(MCIndexTable, OrdersFollowTheMounting)
{
    setCalibPointCount(20, 16);
    ASSERT_NE(getMCIndexTable(1, 0), nullptr);
    EXPECT_EQ(getMCIndexTable(1, 0)[0], 15);
    EXPECT_EQ(getMCIndexTable(0, 1)[0], 12);
    EXPECT_EQ(getMCIndexTable(1, 1)[0], 3);
    EXPECT_EQ(getMCIndexTable(0, 0)[1], 4);
    EXPECT_EQ(getMCIndexTable(2, 0), nullptr);
    EXPECT_EQ(getMCIndexTable(0, -1), nullptr);
    setCalibPointCount(0, 0);
    EXPECT_EQ(getMCIndexTable(0, 0), nullptr);
}

TEST_F(ManualRun, GoingBackEarlyFinishAndTheFirstMark)
{
    connectFor(1, 1);
    startManual();
    // Backspace at the first mark does nothing.
    ASSERT_TRUE(waitSeen(0));
    pressKey(dlg(), Qt::Key_Backspace);
    EXPECT_EQ(dlg()->currentIndex(), 0);
    holdUntilComplete();
    ASSERT_TRUE(module(0).releaseMark());
    for (int i = 1; i < 3; ++i)
        touch(i);
    // Mark 3 finished by the module before its progress completed: asked for again.
    ASSERT_TRUE(waitSeen(3));
    ASSERT_TRUE(module(0).releaseMark());
    ASSERT_TRUE(waitFor([this] { return module(0).markRequests().count(3) == 2; }));
    EXPECT_EQ(dlg()->currentIndex(), 3);
    touch(3);
    touch(4);
    // Delete at mark 5 goes back to mark 4 and asks for it again.
    ASSERT_TRUE(waitSeen(5));
    pressKey(dlg(), Qt::Key_Delete);
    EXPECT_EQ(dlg()->currentIndex(), 4);
    ASSERT_TRUE(waitFor([this] { return module(0).pendingMark() == 4; }));
    for (int i = 4; i < 16; ++i)
        touch(i);
    ASSERT_TRUE(waitRunOver());
    EXPECT_TRUE(prompt.m_shown.isEmpty());
    const QVector<int> requests = module(0).markRequests();
    const QVector<int> expected = {0, 1, 2, 3, 3, 4, 5, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(requests, expected);
    EXPECT_EQ(module(0).count(CMD_SET_CALIB_PARAMETER), 1);
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
}

TEST_F(ManualRun, PointsThatCannotBeFittedFailWithTheMessage)
{
    connectFor(1, 1);
    startManual();
    module(0).setManualTouches({}); // the module reports no points
    for (int i = 0; i < 16; ++i)
        touch(i);
    ASSERT_TRUE(waitRunOver());
    EXPECT_EQ(module(0).count(CMD_MC_CANCEL), 1);
    EXPECT_EQ(module(0).count(CMD_SET_CALIB_PARAMETER), 0);
    ASSERT_EQ(prompt.m_shown.size(), 1);
    EXPECT_EQ(prompt.m_shown[0].text, lang.getMessageText(13));
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
}

TEST_F(ManualRun, LensWithoutGridIsRefusedWithTheMessage)
{
    connectFor(1, 3);
    ctl->startManualCalibration();
    EXPECT_TRUE(dlg()->isHidden());
    EXPECT_EQ(module(0).count(CMD_MC_START), 0);
    ASSERT_EQ(prompt.m_shown.size(), 1);
    EXPECT_EQ(prompt.m_shown[0].text, lang.getMessageText(13));
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
}

TEST_F(ManualRun, SilentModuleAfterTheMarksFailsAfterTheTimeOut)
{
    connectFor(1, 1);
    startManual();
    module(0).setSilentFrom(CMD_MC_GET_INPUT_POINT);
    for (int i = 0; i < 16; ++i)
        touch(i);
    ASSERT_TRUE(waitState(ecsMANUAL_CAL_WAIT_POINT_DATA));
    clock.advance(skylomaincontrol::kCalibReportTimeoutMs);
    ctl->OnTimer();
    ASSERT_TRUE(waitRunOver());
    EXPECT_EQ(module(0).count(CMD_MC_CANCEL), 1);
    ASSERT_EQ(prompt.m_shown.size(), 1);
    EXPECT_TRUE(dlg()->isHidden());
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
}

TEST_F(ManualRun, MarksWaitForTheUserWithoutTimeOut)
{
    connectFor(1, 1);
    startManual();
    ASSERT_TRUE(waitSeen(0));
    clock.advance(10 * skylomaincontrol::kCalibReportTimeoutMs);
    ctl->OnTimer();
    EXPECT_EQ(ctl->getCalibrationState(), ecsMANUAL_CAL_CAPTURE_POINT_IMAGE);
    // Escape ends a manual run at once.
    pressKey(dlg(), Qt::Key_Escape);
    EXPECT_TRUE(dlg()->isHidden());
    EXPECT_EQ(ctl->getCalibrationState(), ecsIDLE_CALIBRATION);
    ASSERT_TRUE(waitFor([this] { return ctl->getThreadState() == etaTRACKING; }));
    EXPECT_TRUE(prompt.m_shown.isEmpty());
}

TEST_F(ManualRun, StrayAndDuplicateReportsDoNotAdvanceTheMarks)
{
    connectFor(1, 1);
    startManual();
    ASSERT_TRUE(waitSeen(0));
    holdUntilComplete();
    ASSERT_EQ(dlg()->currentIndex(), 1);
    // A late "pen seen" does not restart the progress; a finished report of another mark or
    // module, or a point buffer, is not the awaited one.
    ctl->slotMCDone();
    EXPECT_FALSE(dlg()->isTicking());
    QByteArray seven(4, 0);
    seven[0] = 7;
    ctl->slotMCNextStep(seven, 4, 0);
    ctl->slotMCNextStep(QByteArray(4, 0), 4, 1);
    ctl->slotMCNextStep(QByteArray(200, 0), 200, 0);
    EXPECT_EQ(module(0).markRequests(), QVector<int>{0});
    ASSERT_TRUE(module(0).releaseMark());
    ASSERT_TRUE(waitFor([this] { return module(0).markRequests().size() == 2; }));
    // The same report again asks for nothing more.
    ctl->slotMCNextStep(QByteArray(4, 0), 4, 0);
    EXPECT_EQ(module(0).markRequests(), (QVector<int>{0, 1}));
    EXPECT_EQ(ctl->getCalibrationState(), ecsMANUAL_CAL_CAPTURE_POINT_IMAGE);
}

// A fit whose model sees nothing of the top of the window (camera row threshold -1) is not
// sent to the module: it could not track with it.
TEST_F(ManualRun, ModelWithoutCameraRowForTheTopFails)
{
    connectFor(1, 1);
    startManual();
    // A camera turned so that the window's upper part lies beyond the frame's right edge.
    const cv::Point2f screen[4] = {{0, 0}, {1919, 0}, {1919, 1079}, {0, 1079}};
    const cv::Point2f camera[4] = {{3000, 100}, {3000, 700}, {300, 700}, {300, 100}};
    const cv::Mat h = cv::getPerspectiveTransform(camera, screen);
    synthcam::Model model{};
    for (int i = 0; i < 8; ++i)
        model[i] = h.at<double>(i / 3, i % 3) / h.at<double>(2, 2);
    model[8] = 640;
    model[9] = 360;
    module(0).setManualTouches(camsim::touchedCameraPoints(model, m_fMarks, 16));
    for (int i = 0; i < 16; ++i)
        touch(i);
    ASSERT_TRUE(waitRunOver());
    EXPECT_EQ(module(0).count(CMD_SET_CALIB_PARAMETER), 0);
    EXPECT_EQ(module(0).count(CMD_MC_CANCEL), 1);
    ASSERT_EQ(prompt.m_shown.size(), 1);
    EXPECT_EQ(prompt.m_shown[0].text, lang.getMessageText(13));
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
}

TEST_F(ManualRun, BackFromBeyondTheLastMarkAsksForItAgain)
{
    connectFor(1, 1);
    startManual();
    for (int i = 0; i < 15; ++i)
        touch(i);
    ASSERT_TRUE(waitSeen(15));
    holdUntilComplete();
    ASSERT_EQ(dlg()->currentIndex(), 16);
    EXPECT_FALSE(dlg()->penMark()->isVisibleTo(dlg()));
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg(), &back);
    EXPECT_EQ(dlg()->currentIndex(), 15);
    EXPECT_TRUE(dlg()->penMark()->isVisibleTo(dlg()));
    touch(15);
    ASSERT_TRUE(waitRunOver());
    EXPECT_EQ(module(0).markRequests().count(15), 2);
    EXPECT_EQ(module(0).count(CMD_SET_CALIB_PARAMETER), 1);
    EXPECT_TRUE(prompt.m_shown.isEmpty());
}

TEST_F(ManualRun, TwoModulesOneAfterTheOther)
{
    connectFor(2, 2);
    module(1).setHoldMarks(true);
    startManual();
    // Both displays have the same size, so module 1's window shows the same marks.
    camsim::loadManualCalibration(module(1), scene(), m_fMarks, 16);
    for (int i = 0; i < 16; ++i)
        touch(i, 0);
    ASSERT_TRUE(waitFor([this] { return module(1).pendingMark() == 0; }));
    EXPECT_EQ(dlg()->geometry(), QRect(1920, 0, 1920, 1080));
    for (int i = 0; i < 16; ++i)
        touch(i, 1);
    ASSERT_TRUE(waitRunOver());
    EXPECT_TRUE(prompt.m_shown.isEmpty());
    for (int dev = 0; dev < 2; ++dev) {
        EXPECT_EQ(module(dev).count(CMD_SET_CALIB_PARAMETER), 1) << dev;
        EXPECT_EQ(ctl->calibResult(dev), 1) << dev;
        EXPECT_TRUE(module(dev).tracking()) << dev;
        EXPECT_LT(maxModelError(scene(), storedRecord(dev).m_tp, true), 1.5) << dev;
    }
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
}

namespace {

struct HostileReport
{
    const char *name;
    uint32_t mark;
    bool duringRepaint; // while the mark's early finish repaints the window
};

class HostileMarkReport : public ManualRunFixture, public ::testing::WithParamInterface<HostileReport>
{
};

} // namespace

// Finished-mark reports of marks that are not awaited, from a faulty module, while mark 2 is
// watched: each is ignored, the run goes on to its record and no other mark is asked for.
TEST_P(HostileMarkReport, IsIgnoredAndTheRunGoesOn)
{
    const HostileReport c = GetParam();
    connectFor(1, 1);
    startManual();
    touch(0);
    touch(1);
    ASSERT_TRUE(waitSeen(2));
    QVector<int> expected = {0, 1, 2};
    if (c.duringRepaint) {
        // The module finishes mark 2 early: the window repaints before asking for it again,
        // and the stray report comes meanwhile.
        QByteArray stray(4, 0);
        le::put32(reinterpret_cast<unsigned char *>(stray.data()), c.mark);
        QMetaObject::invokeMethod(
            ctl.get(), [this, stray] { ctl->slotMCNextStep(stray, 4, 0); }, Qt::QueuedConnection);
        QByteArray two(4, 0);
        two[0] = 2;
        ctl->slotMCNextStep(two, 4, 0);
        expected.append(2);
        ASSERT_TRUE(waitFor([this] { return module(0).markRequests().size() == 4; }));
        ASSERT_TRUE(waitSeen(2));
    } else {
        module(0).sendMarkEnd(c.mark); // comes before mark 2's own end
    }
    for (int i = 2; i < 16; ++i)
        touch(i);
    ASSERT_TRUE(waitRunOver());
    for (int i = 3; i < 16; ++i)
        expected.append(i);
    EXPECT_EQ(module(0).markRequests(), expected);
    EXPECT_EQ(module(0).count(CMD_SET_CALIB_PARAMETER), 1);
    EXPECT_TRUE(prompt.m_shown.isEmpty());
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
}

INSTANTIATE_TEST_SUITE_P(Reports, HostileMarkReport,
                         ::testing::Values(HostileReport{"minus_one", 0xFFFFFFFFu, false},
                                           HostileReport{"the_count", 16, false},
                                           HostileReport{"largest", 0x7FFFFFFFu, false},
                                           HostileReport{"already_done", 0, false},
                                           HostileReport{"minus_one_during_repaint", 0xFFFFFFFFu, true},
                                           HostileReport{"same_mark_during_repaint", 2, true}),
                         [](const ::testing::TestParamInfo<HostileReport> &info) { return info.param.name; });
