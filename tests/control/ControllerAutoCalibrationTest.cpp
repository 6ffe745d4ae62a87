// Automatic calibration against the simulated module: frames drawn by the synthetic camera
// through a known model, from the start to the record stored in each module.
#include "CalibrationTestSupport.h"

#include "calibration/CalibEngineState.h"
#include "device/CamDevCtrl.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>

namespace {

// The calibration commands in the order the module saw them, image requests of one image
// counted as one.
QVector<uint32_t> calibrationCommands(const QVector<uint32_t> &codes)
{
    // Commands outside this list, such as the tracking start after the run, are dropped so that
    // the comparison covers only the calibration's own steps.
    static const QVector<uint32_t> kept = {
        CMD_SET_IMAGE_REVERSE, CMD_AC_BLACK_START,      CMD_AC_SENDIMG,         CMD_AC_WHITE_START,
        CMD_AC_PATTERN_START,  CMD_SET_FIX_COORD_RATIO, CMD_SET_CALIB_PARAMETER};
    QVector<uint32_t> out;
    for (uint32_t c : codes) {
        if (!kept.contains(c))
            continue;
        // Only neighbouring requests merge. Black start, 81 requests, white start, 81 requests
        // becomes four entries, so a missing or extra image still shows. The neighbour is the last
        // kept command, so a dropped one in between does not split an image.
        if (c == CMD_AC_SENDIMG && !out.isEmpty() && out.last() == CMD_AC_SENDIMG)
            continue;
        out.append(c);
    }
    return out;
}

// Each of the three screens is captured first and then fetched. The coordinate ratio is reset
// before the record is sent, and comparing the whole list also catches a repeated or swapped step.
const QVector<uint32_t> kAutoCommands = {
    CMD_SET_IMAGE_REVERSE, CMD_AC_BLACK_START,      CMD_AC_SENDIMG,
    CMD_AC_WHITE_START,    CMD_AC_SENDIMG,          CMD_AC_PATTERN_START,
    CMD_AC_SENDIMG,        CMD_SET_FIX_COORD_RATIO, CMD_SET_CALIB_PARAMETER};

// Searches from index from on and returns null when the code does not occur. The result points
// into the caller's list, so it is good only as long as that list's data stays in place.
const camsim::ReceivedPacket *firstPacket(const QVector<camsim::ReceivedPacket> &packets, uint32_t code,
                                          int from = 0)
{
    for (int i = from; i < packets.size(); ++i)
        if (packets[i].code == code)
            return &packets[i];
    return nullptr;
}

// lensSelect is the index from the settings, not the lens code: lensCodeFor turns 0, 1 and 2 into
// codes 1, 2 and 3.
struct AutoCase
{
    int lensSelect;
    int modules;
};

// The parameter interface is added to the shared fixture, so these cases use the same set-up
// helpers as the plain tests.
class AutoCalibration : public CalibrationFixture, public ::testing::WithParamInterface<AutoCase>
{
};

} // namespace

// Each module is checked separately against its own packet log, first for the order and timing of
// the commands, then for the contents of the record and the quality of the model in it.
TEST_P(AutoCalibration, RunsEveryModuleToItsStoredRecordAndTracksAgain)
{
    const AutoCase c = GetParam();
    connectFor(c.modules, c.lensSelect);
    ASSERT_EQ(ctl->getThreadState(), etaTRACKING);
    ctl->startAutoCalibration();
    ASSERT_TRUE(waitRunOver());
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
    EXPECT_TRUE(dlg()->isHidden());
    EXPECT_TRUE(prompt.m_shown.isEmpty());

    const int lens = lensCodeFor(c.lensSelect);
    // The level sent with the black start depends on the lens: selection 0 is code 1 and gives
    // 112, selection 1 is code 2 and gives 128, selection 2 is code 3 and gives 64.
    const int level = lens == 1 ? 112 : lens == 3 ? 64 : 128;
    for (int i = 0; i < c.modules; ++i) {
        SCOPED_TRACE(i);
        const QVector<camsim::ReceivedPacket> packets = module(i).received();
        QVector<uint32_t> codes;
        for (const auto &p : packets)
            codes.append(p.code);
        EXPECT_EQ(calibrationCommands(codes), kAutoCommands);
        // The merged list above hides how many requests an image took, so the raw count is checked
        // as well: 243 for three images.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), uint32_t(CMD_AC_SENDIMG)), 3 * 81);
        // The pauses: 200 ms after the receive start, 200 ms after the image-reverse command,
        // 100 ms before the pattern frame is asked for, 500 ms after the coordinate-ratio reset.
        const camsim::ReceivedPacket *reverse = firstPacket(packets, CMD_SET_IMAGE_REVERSE);
        const camsim::ReceivedPacket *black = firstPacket(packets, CMD_AC_BLACK_START);
        const camsim::ReceivedPacket *pattern = firstPacket(packets, CMD_AC_PATTERN_START);
        const camsim::ReceivedPacket *fix = firstPacket(packets, CMD_SET_FIX_COORD_RATIO);
        const camsim::ReceivedPacket *record = firstPacket(packets, CMD_SET_CALIB_PARAMETER);
        // All five pointers are dereferenced below, so a missing command has to end the test here.
        ASSERT_TRUE(reverse && black && pattern && fix && record);
        EXPECT_EQ(black->timeMs - reverse->timeMs, 200);
        EXPECT_EQ(static_cast<unsigned char>(black->bytes[10]), level);
        // The distance from the start of the list is the packet's index. Searching from there
        // passes over the requests for the black and white images and finds the first one for the
        // pattern.
        const int afterPattern = static_cast<int>(pattern - packets.data());
        const camsim::ReceivedPacket *patternImage = firstPacket(packets, CMD_AC_SENDIMG, afterPattern);
        ASSERT_TRUE(patternImage);
        EXPECT_EQ(static_cast<unsigned char>(patternImage->bytes[8]), 103);
        EXPECT_EQ(patternImage->timeMs - pattern->timeMs, 100);
        EXPECT_EQ(record->timeMs - fix->timeMs, 500);
        // After the record, tracking again.
        EXPECT_TRUE(module(i).tracking());
        // The log was cleared after connecting, so a tracking start found here belongs to this
        // run, and the last one has to come after the record.
        EXPECT_GT(codes.lastIndexOf(CMD_START_TRACKING), codes.indexOf(CMD_SET_CALIB_PARAMETER));

        const tCalibParameter rec = storedRecord(i);
        EXPECT_EQ(rec.width, 1920);
        EXPECT_EQ(rec.height, 1080);
        EXPECT_EQ(rec.lensCode, lens);
        EXPECT_EQ(rec.lensFlag, 1);
        EXPECT_EQ(rec.tweakCount, 0);
        // A sum other than zero means that at least one of the three sensor values was filled in.
        EXPECT_NE(rec.pt_setting.setting + rec.ft_setting.setting + rec.pt_setting.num_reg, 0);
        const tEEPROM stored = module(i).eeprom();
        EXPECT_TRUE(stored.isCalibrated());
        // The model is compared byte for byte, so what the module keeps is exactly what the record
        // carried, without rounding.
        EXPECT_EQ(std::memcmp(stored.m_tp, rec.m_tp, sizeof(rec.m_tp)), 0);
        // The model the module keeps is as good as the layout lets it be.
        EXPECT_LT(maxModelError(scene(), rec.m_tp, true), layoutModelError(scene(), lens, true) + 0.6);
        // Where the pattern spans, the error is limited twice, relative to the layout and by a
        // fixed 1.0. Outside that span only the limit relative to the layout applies.
        EXPECT_LT(maxModelError(scene(), rec.m_tp, true), 1.0);
        EXPECT_LT(maxModelError(scene(), rec.m_tp, false), layoutModelError(scene(), lens, false) + 0.6);
        EXPECT_EQ(ctl->calibResult(i), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(LensAndModules, AutoCalibration,
                         ::testing::Values(AutoCase{0, 1}, AutoCase{1, 1}, AutoCase{2, 1}, AutoCase{0, 2},
                                           AutoCase{1, 2}, AutoCase{2, 2}),
                         [](const ::testing::TestParamInfo<AutoCase> &info) {
                             // Selection 0 with two modules is named lens0_modules2. GoogleTest
                             // needs unique names made of letters, digits and underscores.
                             return "lens" + std::to_string(info.param.lensSelect) + "_modules" +
                                    std::to_string(info.param.modules);
                         });

// Selection 3 is outside 0 to 2, so lensCodeFor gives 0. The run still goes as far as the pattern
// screen, with the default level 128, but no record is sent. The user gets one message and
// tracking returns.
TEST_F(CalibrationFixture, LensWithoutGridRunsItsScreensAndFails)
{
    connectFor(1, 3);
    ctl->startAutoCalibration();
    ASSERT_TRUE(waitRunOver());
    EXPECT_EQ(module(0).count(CMD_AC_PATTERN_START), 1);
    EXPECT_EQ(module(0).count(CMD_SET_CALIB_PARAMETER), 0);
    EXPECT_EQ(static_cast<unsigned char>(firstPacket(module(0).received(), CMD_AC_BLACK_START)->bytes[10]),
              128);
    ASSERT_EQ(prompt.m_shown.size(), 1);
    EXPECT_EQ(prompt.m_shown[0].text, lang.getMessageText(13));
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
}

TEST_F(CalibrationFixture, NewModuleCountsAsCalibratedOnceItStoredItsRecord)
{
    connectFor(1, 1, false, false, false);
    ASSERT_FALSE(ctl->isDeviceCalibrated(1));
    ctl->startAutoCalibration();
    ASSERT_TRUE(waitRunOver());
    ASSERT_EQ(module(0).count(CMD_SET_CALIB_PARAMETER), 1);
    EXPECT_TRUE(prompt.m_shown.isEmpty());
    EXPECT_TRUE(ctl->isDeviceCalibrated(1));
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
}

// A failed module does not end the run for the others: module 1 still gets its record, the results
// are kept per module (0 failed, 1 done), and the failure is reported in a single message.
TEST_F(CalibrationFixture, FirstOfTwoModulesFailsTheSecondIsStillCalibrated)
{
    connectFor(2, 1);
    // Module 0 photographs no pattern: its fit has no centres.
    module(0).setCalibImage(103, scene().white);
    ctl->startAutoCalibration();
    ASSERT_TRUE(waitRunOver());
    EXPECT_EQ(module(0).count(CMD_SET_CALIB_PARAMETER), 0);
    EXPECT_EQ(module(1).count(CMD_SET_CALIB_PARAMETER), 1);
    EXPECT_EQ(ctl->calibResult(0), 0);
    EXPECT_EQ(ctl->calibResult(1), 1);
    EXPECT_TRUE(module(1).tracking());
    ASSERT_EQ(prompt.m_shown.size(), 1);
    EXPECT_EQ(prompt.m_shown[0].text, "Calibration failed. Please try again.");
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
}

// The module goes silent at the first capture command, which freezes the run there. Nothing is
// waited for after the start, so the command must have been sent and the screen painted within the
// call itself. The last painted mode is checked because a mode that is only requested would not
// yet be on the display.
TEST_F(CalibrationFixture, BlackScreenIsUpBeforeItsCaptureStarts)
{
    connectFor(1, 1);
    module(0).setSilentFrom(CMD_AC_BLACK_START);
    ctl->startAutoCalibration();
    ASSERT_EQ(module(0).count(CMD_AC_BLACK_START), 1);
    EXPECT_TRUE(dlg()->isVisible());
    EXPECT_EQ(dlg()->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(dlg()->lastPaintedMode(), cpmBLACK);
    EXPECT_EQ(ctl->getCalibrationState(), ecsAUTO_CAL_CAPTURE_BLACK_IMAGE);
}

namespace {

struct StallCase
{
    const char *name;
    uint32_t stallAt;        // the module stops answering from this command on
    CALIBRATION_STATE state; // where the run then waits
    uint32_t report;         // the report that would have come (0: a frame)
};

// Each row stops the run at another step. A report of 0 marks the row that waits for image data
// instead of a report, and the tests below branch on it because there is no report packet to send
// for it.
const StallCase kStalls[] = {
    {"black", CMD_AC_BLACK_START, ecsAUTO_CAL_CAPTURE_BLACK_IMAGE, RES_AC_BLACK_END},
    {"black_frame", CMD_AC_SENDIMG, ecsAUTO_CAL_WAIT_BLACK_IMAGE, 0},
    {"white", CMD_AC_WHITE_START, ecsAUTO_CAL_CAPTURE_WHITE_IMAGE, RES_AC_WHITE_END},
    {"pattern", CMD_AC_PATTERN_START, ecsAUTO_CAL_CAPTURE_PATTERN_IMAGE, RES_AC_PATTERN_END},
    {"record", CMD_SET_CALIB_PARAMETER, ecsAUTO_CAL_WAIT_PARAMETER_ACK, RES_AC_READY_END},
};

class AutoStall : public CalibrationFixture, public ::testing::WithParamInterface<StallCase>
{
};

} // namespace

// A module that stops reporting ends its run after the time-out as a failed one: the window
// goes, tracking comes back, the user is told.
TEST_P(AutoStall, SilentModuleFailsTheRunAfterTheTimeOut)
{
    connectFor(1, 1);
    module(0).setSilentFrom(GetParam().stallAt);
    ctl->startAutoCalibration();
    ASSERT_TRUE(waitState(GetParam().state));
    // A timer tick with the clock standing still must leave the run waiting, which shows that it
    // is the elapsed time that ends it and not the tick.
    ctl->OnTimer();
    EXPECT_EQ(ctl->getCalibrationState(), GetParam().state); // not yet
    // Time passes only on the fake clock, and the tick is called by hand, so the test does not sit
    // through the real time-out.
    clock.advance(skylomaincontrol::kCalibReportTimeoutMs);
    ctl->OnTimer();
    ASSERT_TRUE(waitRunOver());
    EXPECT_TRUE(dlg()->isHidden());
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
    ASSERT_EQ(prompt.m_shown.size(), 1);
    EXPECT_EQ(prompt.m_shown[0].text, lang.getMessageText(13));
    // A late report changes nothing.
    module(0).setSilent(false);
    // The frame row has no report to send late, so for it only the final state is checked again.
    if (GetParam().report)
        ctl->slotACStepReport(static_cast<int>(GetParam().report), 0);
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
    EXPECT_EQ(ctl->getCalibrationState(), ecsIDLE_CALIBRATION);
}

// Escape hides the window at once; the run ends at the module's next report, or at the
// time-out when that never comes.
TEST_P(AutoStall, EscapeEndsTheRunAtTheNextReport)
{
    connectFor(1, 1);
    module(0).setSilentFrom(GetParam().stallAt);
    ctl->startAutoCalibration();
    ASSERT_TRUE(waitState(GetParam().state));
    pressKey(dlg(), Qt::Key_Escape);
    EXPECT_TRUE(dlg()->isHidden());
    // Hiding the window does not end the run yet. The activity stays on calibration until the step
    // that is under way has been answered or has timed out.
    EXPECT_EQ(ctl->getThreadState(), etaAUTO_CALIBRATION);
    if (GetParam().report) {
        module(0).setSilent(false);
        // The report enters at the module's endpoint and so takes the usual way through the
        // receiving code, unlike the tests that call the slot directly.
        module(0).pushPacket(kEpIn, camsim::CamSimModule::makePacket(GetParam().report, 0));
    } else {
        // No report belongs to a frame, so this row ends through the time-out instead.
        clock.advance(skylomaincontrol::kCalibReportTimeoutMs);
        ctl->OnTimer();
    }
    ASSERT_TRUE(waitRunOver());
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
    // Leaving with Escape is the user's choice and not a failure, so no message may appear.
    EXPECT_TRUE(prompt.m_shown.isEmpty());
}

// The main window hides the window (modules went away): the next report ends the run.
TEST_P(AutoStall, HiddenWindowEndsTheRunAtTheNextReport)
{
    connectFor(1, 1);
    module(0).setSilentFrom(GetParam().stallAt);
    ctl->startAutoCalibration();
    ASSERT_TRUE(waitState(GetParam().state));
    dlg()->hide();
    module(0).setSilent(false);
    if (GetParam().report)
        module(0).pushPacket(kEpIn, camsim::CamSimModule::makePacket(GetParam().report, 0));
    else
        ctl->slotNewACImageReceived(QByteArray(kCalibImageSize, 0), 0);
    ASSERT_TRUE(waitRunOver());
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
}

INSTANTIATE_TEST_SUITE_P(Steps, AutoStall, ::testing::ValuesIn(kStalls),
                         [](const ::testing::TestParamInfo<StallCase> &info) { return info.param.name; });

// Every call here names a wrong step, a wrong module or something that was not asked for, and the
// state must stay where it is. Only the black report of module 0 moves the run on.
TEST_F(CalibrationFixture, StrayReportsAndFramesDoNotAdvanceTheRun)
{
    connectFor(1, 1);
    module(0).setSilentFrom(CMD_AC_BLACK_START);
    ctl->startAutoCalibration();
    ASSERT_EQ(ctl->getCalibrationState(), ecsAUTO_CAL_CAPTURE_BLACK_IMAGE);
    // Another step's report, another module's report, a frame nobody asked for.
    ctl->slotACStepReport(RES_AC_WHITE_END, 0);
    ctl->slotACStepReport(RES_AC_PATTERN_END, 0);
    ctl->slotACStepReport(RES_AC_BLACK_END, 1);
    ctl->slotNewACImageReceived(QByteArray(kCalibImageSize, 0), 0);
    ctl->slotCalibReadyEnd(0);
    ctl->slotMCNextStep(QByteArray(4, 0), 4, 0);
    EXPECT_EQ(ctl->getCalibrationState(), ecsAUTO_CAL_CAPTURE_BLACK_IMAGE);
    EXPECT_EQ(module(0).count(CMD_AC_SENDIMG), 0);
    // The awaited one does, once.
    ctl->slotACStepReport(RES_AC_BLACK_END, 0);
    EXPECT_EQ(ctl->getCalibrationState(), ecsAUTO_CAL_WAIT_BLACK_IMAGE);
    // The run now waits for a frame, so the same report is a stray one the second time. The
    // request count stays at 1 because the silent module does not answer the first of the 81
    // requests.
    ctl->slotACStepReport(RES_AC_BLACK_END, 0);
    EXPECT_EQ(ctl->getCalibrationState(), ecsAUTO_CAL_WAIT_BLACK_IMAGE);
    EXPECT_EQ(module(0).count(CMD_AC_SENDIMG), 1);
    // The white screen is already set while the black image is still being fetched, so the display
    // has changed by the time the white capture starts.
    EXPECT_EQ(dlg()->paintMode(), cpmWHITE);
}

// With every report arriving twice, the counts must equal those of an undisturbed run: one start
// for each screen, 243 image requests and one record.
TEST_F(CalibrationFixture, DuplicatedReportsRunOnce)
{
    connectFor(1, 2);
    module(0).setDuplicateReports(true);
    ctl->startAutoCalibration();
    ASSERT_TRUE(waitRunOver());
    EXPECT_TRUE(prompt.m_shown.isEmpty());
    EXPECT_EQ(module(0).count(CMD_AC_WHITE_START), 1);
    EXPECT_EQ(module(0).count(CMD_AC_PATTERN_START), 1);
    EXPECT_EQ(module(0).count(CMD_AC_SENDIMG), 3 * 81);
    EXPECT_EQ(module(0).count(CMD_SET_CALIB_PARAMETER), 1);
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
}

TEST_F(CalibrationFixture, FrameOfAnotherSizeFailsTheRun)
{
    // The sizes are an empty frame, one of another length and one twice as long as expected.
    for (const int size : {0, 230400, kCalibImageSize * 2}) {
        SCOPED_TRACE(size);
        // Only the first pass connects. The later ones reuse the controller, so they also show
        // that a new run can start after a failed one.
        if (!ctl)
            connectFor(1, 1);
        prompt.m_shown.clear();
        module(0).setSilentFrom(CMD_AC_SENDIMG);
        ctl->startAutoCalibration();
        ASSERT_TRUE(waitState(ecsAUTO_CAL_WAIT_BLACK_IMAGE));
        ctl->slotNewACImageReceived(QByteArray(size, 0), 0);
        ASSERT_TRUE(waitRunOver());
        EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
        ASSERT_EQ(prompt.m_shown.size(), 1);
        EXPECT_EQ(module(0).count(CMD_SET_CALIB_PARAMETER), 0);
        // Both the command that triggers the silence and the silence itself are reset, or the next
        // pass would not get to its image request.
        module(0).setSilentFrom(0);
        module(0).setSilent(false);
    }
}

// A frame left over from a previous run is never used: the pattern frame alone, without this
// run's black and white frames, fails.
TEST_F(CalibrationFixture, EngineNeverRunsOnAPreviousRunsFrames)
{
    connectFor(1, 1);
    // A complete run comes first, so that the engine has seen a full set of valid frames before
    // the second run begins.
    ctl->startAutoCalibration();
    ASSERT_TRUE(waitRunOver());
    ASSERT_EQ(module(0).count(CMD_SET_CALIB_PARAMETER), 1);
    module(0).setSilentFrom(CMD_AC_BLACK_START);
    ctl->startAutoCalibration();
    ASSERT_EQ(ctl->getCalibrationState(), ecsAUTO_CAL_CAPTURE_BLACK_IMAGE);
    // Steps forced on without frames: the computation refuses.
    ctl->slotACNextStep(0); // black captured
    ctl->slotACNextStep(0); // "black frame"
    ctl->slotACNextStep(0); // white captured
    ctl->slotACNextStep(0); // "white frame"
    ctl->slotACNextStep(0); // pattern captured
    ASSERT_EQ(ctl->getCalibrationState(), ecsAUTO_CAL_WAIT_PATTERN_IMAGE);
    // This step asks for the computation. The record count is not cleared between the runs, so a
    // count that stays at 1 means the second run stored nothing.
    ctl->slotACNextStep(0);
    ASSERT_TRUE(waitRunOver());
    EXPECT_EQ(module(0).count(CMD_SET_CALIB_PARAMETER), 1);
    ASSERT_EQ(prompt.m_shown.size(), 1);
}

// Firmware 40.7 and 30.5 belong to different module types. The request is turned down with one
// message, and the controller is left tracking with no calibration state set.
TEST_F(CalibrationFixture, ModulesOfDifferentTypesAreRefused)
{
    addModule("SIM-0", true, 40, 7);
    addModule("SIM-1", true, 30, 5);
    displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)});
    connectModules();
    prompt.m_shown.clear();
    ctl->startAutoCalibration();
    ASSERT_EQ(prompt.m_shown.size(), 1);
    EXPECT_EQ(prompt.m_shown[0].text, "Please connect two projectors of same type.");
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
    EXPECT_EQ(ctl->getCalibrationState(), ecsIDLE_CALIBRATION);
}

// The white and pattern screens' times are measured on the monotonic clock of the platform.
TEST_F(CalibrationFixture, StepTimesComeFromTheMonotonicClock)
{
    connectFor(1, 1);
    module(0).setSilentFrom(CMD_AC_SENDIMG);
    ctl->startAutoCalibration();
    ASSERT_TRUE(waitState(ecsAUTO_CAL_WAIT_BLACK_IMAGE));
    // The run is held at the black frame while the fake clock moves on. The white screen went up
    // when the black report came, so 1234 ms have passed when its capture is requested.
    clock.advance(1234);
    ctl->slotNewACImageReceived(scene().black, 0);
    ASSERT_EQ(ctl->getCalibrationState(), ecsAUTO_CAL_CAPTURE_WHITE_IMAGE);
    const camsim::ReceivedPacket *white = firstPacket(module(0).received(), CMD_AC_WHITE_START);
    ASSERT_TRUE(white);
    // The time is sent as a little-endian 32-bit number starting at byte 8 of the white start
    // command.
    EXPECT_EQ(le::i32(reinterpret_cast<const unsigned char *>(white->bytes.constData()) + 8), 1234);
}

// A module that never delivers one packet of the black frame: the run fails at the time-out,
// and tracking follows without a single request for the lost packet.
TEST_F(CalibrationFixture, ImagePartThatNeverComesFailsTheRunAndNoResendFollows)
{
    connectFor(1, 1);
    module(0).loseImagePacket(77);
    ctl->startAutoCalibration();
    ASSERT_TRUE(waitState(ecsAUTO_CAL_WAIT_BLACK_IMAGE));
    ASSERT_TRUE(waitFor([this] { return module(0).count(CMD_AC_SENDIMG_PART) > 0; }));
    clock.advance(skylomaincontrol::kCalibReportTimeoutMs);
    ctl->OnTimer();
    ASSERT_TRUE(waitRunOver());
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
    ASSERT_EQ(prompt.m_shown.size(), 1);
    EXPECT_EQ(prompt.m_shown[0].text, lang.getMessageText(13));
    EXPECT_FALSE(ctl->camDevCtrl()->isImageTransferActive());
    // The module's last answer comes to the tracking loop, which asks for nothing.
    module(0).pushPacket(kEpIn, camsim::CamSimModule::makePacket(DAT_AC_IMAGE_PART_END, 0));
    waitFor([] { return false; }, 50);
    EXPECT_TRUE(codesFrom(0, CMD_START_TRACKING).indexOf(CMD_AC_SENDIMG_PART) < 0);
    EXPECT_LE(module(0).count(CMD_AC_SENDIMG_PART), CamDevCtrl::kMaxResendRounds);
    EXPECT_EQ(module(0).count(CMD_SET_CALIB_PARAMETER), 0);
}

// A run's end for a module that is not connected ends the run: no other module is chosen.
TEST_F(CalibrationFixture, EndOfAModuleThatIsNotConnectedEndsTheRun)
{
    connectFor(1, 1);
    for (const int nDev : {-1, 1, 7}) {
        SCOPED_TRACE(nDev);
        module(0).setSilentFrom(CMD_AC_BLACK_START);
        ctl->startAutoCalibration();
        ASSERT_EQ(ctl->getCalibrationState(), ecsAUTO_CAL_CAPTURE_BLACK_IMAGE);
        module(0).setSilentFrom(0);
        module(0).setSilent(false);
        module(0).clearReceived();
        ctl->StopOrNextCalibration(true, 0, nDev);
        ASSERT_TRUE(waitRunOver());
        EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
        EXPECT_TRUE(dlg()->isHidden());
        EXPECT_EQ(module(0).count(CMD_AC_BLACK_START), 0);
        EXPECT_TRUE(prompt.m_shown.isEmpty());
    }
}
