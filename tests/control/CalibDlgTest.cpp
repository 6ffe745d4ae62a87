// The calibration window on its own: layouts, the pattern, the progress arcs, keys and cursor.
#include "control/CalibDlg.h"
#include "EventLoopWait.h"
#include "FakeDisplaySource.h"
#include "SyntheticCamera.h"
#include "calibration/MarkerDetection.h"
#include "calibration/PatternGrid.h"
#include "foundation/CalibPointCount.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/LanguageData.h"
#include "foundation/SkyloUtils.h"

#include <opencv2/imgproc.hpp>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPropertyAnimation>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

// Drives one real window through the automatic and manual calibration screens and checks its mark
// positions, its painted pixels and its signals. Each test gets a new fixture with its own fake
// displays, settings and window. A test names its displays first, then calls setup with a module
// and paint mode, then one of the two layout calls; only after that are points() and the painted
// picture compared. Timer ticks and key presses are handed straight to the window, while the focus
// test lets the event loop run. The calibration point counts lie outside the fixture and are set
// and cleared around each test.
class CalibDlgTest : public ::testing::Test
{
protected:
    // The members are built before this body runs, so dlg is constructed before the language data
    // is loaded and before the point counts are set. What depends on them has to be read later,
    // from setup onwards.
    CalibDlgTest()
    {
        lang.loadLanguageData(7);
        config.setNumOfCamDevice(1);
        setCalibPointCount(20, 16);
    }
    // The counts outlive the fixture, so they go back to zero here; otherwise a test that runs
    // later in the same process would start with 20 and 16.
    ~CalibDlgTest() override { setCalibPointCount(0, 0); }

    void display(int w, int h) { displays.setDisplays({QRect(0, 0, w, h)}); }
    // sendEvent delivers the key before it returns and needs neither focus nor a visible window,
    // so a test can check the effect on the next line, even for a hidden window.
    void press(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&dlg, &event);
    }

    // Order matters: dlg is given pointers to config and lang, so it is declared after them, which
    // builds it last and destroys it first.
    testsupport::FakeDisplaySource displays;
    ConfigFileRW config;
    LanguageData lang;
    CalibDlg dlg{nullptr, &config, &lang};
};

// Counts the times a window becomes the active one.
class ActivationCounter : public QObject
{
public:
    // The count belongs to the caller and must outlive this filter.
    explicit ActivationCounter(int *pCount) : m_pCount(pCount) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate)
            ++*m_pCount;
        // Returning false passes the event on, so watching a window does not change how it
        // behaves.
        return false;
    }

private:
    int *m_pCount;
};

// Gives the mark's picture a fixed pixel format, so colours read from it do not depend on the
// pixmap's native one.
QImage markPixels(const CalibDlg &dlg)
{
    return dlg.penMarkPicture().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST_F(CalibDlgTest, FormAndWindowFlags)
{
    EXPECT_EQ(dlg.objectName(), "CalibDlg");
    EXPECT_EQ(dlg.windowTitle(), "CalibDlg");
    EXPECT_EQ(dlg.font().family(), "Tahoma");
    ASSERT_NE(dlg.findChild<QLabel *>("label"), nullptr);
    EXPECT_EQ(dlg.penMarkPicture().size(), QSize(113, 113));
    // Only these flags are required; masking with them lets the window carry others without
    // failing.
    const Qt::WindowFlags flags =
        Qt::Dialog | Qt::WindowTitleHint | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    EXPECT_EQ(dlg.windowFlags() & flags, flags);
    EXPECT_EQ(dlg.animation()->duration(), 400);
}

TEST_F(CalibDlgTest, AutomaticLayoutColumnsAndRows)
{
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        display(size.width(), size.height());
        dlg.setup(0, cpmBLACK);
        dlg.prepareAutoLayout();
        EXPECT_FALSE(dlg.penMark()->isVisibleTo(&dlg));
        int w = 0, h = 0;
        dlg.getSize(&w, &h);
        ASSERT_EQ(QSize(w, h), size);
        const double m = SkyloUtils::getCalibMargin(w, h, true);
        // The span runs between pixel centres, hence w - 1: the first column lies at m and the
        // last at w - 1 - m.
        const double cw = (w - 1) - 2 * m, ch = (h - 1) - 2 * m;
        // The columns are not evenly spaced. They stand at 0, 1/3, 1/2, 2/3 and 1 of the span, the
        // middle one taken as w / 2, which is 640 for a width of 1280. The cast to float before
        // qRound belongs to the expected value, since a result close to a half could round the
        // other way in double.
        const int xs[5] = {qRound(m), qRound(float(m + cw / 3.0)), w / 2, qRound(float(m + 2 * cw / 3.0)),
                           qRound(float(w - 1 - m))};
        const float *p = dlg.points();
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 5; ++column) {
                const int k = row * 5 + column;
                EXPECT_EQ(p[2 * k], float(xs[column])) << k;
                EXPECT_EQ(p[2 * k + 1], float(qRound(float(row * ch / 3.0 + m)))) << k;
            }
        }
        for (int k = 20; k < 25; ++k)
            EXPECT_EQ(p[2 * k] + p[2 * k + 1], 0.0f);
        // The same marks as the synthetic camera's (and so the engine's tests) expect.
        synthcam::Settings s;
        s.windowWidth = w;
        s.windowHeight = h;
        const std::array<float, 50> synth = synthcam::SyntheticCamera(s).windowPoints();
        // All 25 pairs are compared, the five unused ones included.
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(p[i], synth[i]) << i;
    }
}

TEST_F(CalibDlgTest, ManualLayoutGoesColumnByColumn)
{
    display(1920, 1080);
    dlg.setup(0, cpmMANUAL_SCREEN);
    dlg.prepareManualLayout();
    const float *p = dlg.points();
    const double m = SkyloUtils::getCalibMargin(1920, 1080, false);
    const double w = 1919 - 2 * m, h = 1079 - 2 * m;
    // The index is c * 4 + r, so rows run fastest. Unlike the automatic marks these are not
    // rounded: column 0 lies at m + 1/3 and column 3 at 1919 - m + 1/3.
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(p[2 * (c * 4 + r)], float((c * w + 1) / 3.0 + m));
            EXPECT_EQ(p[2 * (c * 4 + r) + 1], float((r * h + 1) / 3.0 + m));
        }
    }
    EXPECT_EQ(p[2], p[0]); // mark 1 below mark 0
    EXPECT_GT(p[3], p[1]);
    EXPECT_GT(p[8], p[0]); // mark 4 starts the second column
    EXPECT_EQ(p[9], p[1]);
    EXPECT_EQ(p[32], 0.0f);
    EXPECT_TRUE(dlg.penMark()->isVisibleTo(&dlg));
    // The mark is 113 pixels wide, 56 on either side of its middle pixel, so subtracting 56 puts
    // that middle pixel on the point.
    EXPECT_EQ(dlg.penMark()->geometry(), QRect(qRound(p[0] - 56), qRound(p[1] - 56), 113, 113));
}

// The pattern as the window paints it equals the synthetic camera's screen, and the detector
// reads the marker ids the mounting asks for.
TEST_F(CalibDlgTest, PatternForEveryMountingIsDecoded)
{
    display(1280, 800);
    for (int mounting = 0; mounting < 4; ++mounting) {
        // Bit 1 of the counter is the ceiling and bit 0 the rear: 0 is neither, 1 rear only, 2
        // ceiling only and 3 both.
        const bool ceiling = mounting & 2, rear = mounting & 1;
        SCOPED_TRACE(mounting);
        config.setCheckCeiling(ceiling);
        config.setCheckRear(rear);
        dlg.setup(0, cpmAUTO_PATTERN);
        dlg.prepareAutoLayout();
        EXPECT_EQ(dlg.m_nCeiling, ceiling ? 1 : 0);
        EXPECT_EQ(dlg.m_nRear, rear ? 1 : 0);
        const QImage shot = dlg.grab().toImage().convertToFormat(QImage::Format_Grayscale8);
        ASSERT_EQ(shot.size(), QSize(1280, 800));
        synthcam::Settings s;
        s.windowWidth = 1280;
        s.windowHeight = 800;
        s.ceiling = ceiling;
        s.rear = rear;
        const synthcam::SyntheticCamera camera(s);
        const cv::Mat expected = camera.renderScreen();
        cv::Mat painted(800, 1280, CV_8UC1);
        // Copied row by row because the two images may pad their rows differently.
        for (int y = 0; y < 800; ++y)
            std::memcpy(painted.ptr(y), shot.constScanLine(y), 1280);
        // The circles' outline pen adds a one-pixel rim that the synthetic screen lacks.
        EXPECT_LT(cv::countNonZero(painted != expected), 11 * 200);
        // Marker cells exactly.
        int markerMarks = 0;
        for (int k = 0; k < 20; ++k) {
            // Marks whose id has no bitmap are plain circles. With 9 markers among 20 marks that
            // leaves 11 circles, the 11 in the tolerance above, at 200 pixels each.
            if (!calib::getMarkerBitmap(camera.patternId(k)))
                continue;
            ++markerMarks;
            const int x = qRound(dlg.points()[2 * k]), y = qRound(dlg.points()[2 * k + 1]);
            // The box covers x - 60 to x + 59, and likewise in y. Inside it no pixel may differ,
            // so the looser limit for the whole screen cannot hide a wrong marker cell.
            const cv::Rect box(x - 60, y - 60, 120, 120);
            EXPECT_EQ(cv::countNonZero(painted(box) != expected(box)), 0) << k;
        }
        EXPECT_EQ(markerMarks, 9);
        // Seen from behind the screen when projected from the rear; the pattern image shows
        // white beyond the screen's edge.
        cv::Mat seen = painted.clone();
        if (rear)
            cv::flip(painted, seen, 1);
        // The 1280 x 800 screen is shrunk to 1100 x 688 and centred in a 1280 x 720 picture, which
        // leaves white margins of 90 pixels left and right and 16 above and below.
        cv::Mat padded(720, 1280, CV_8UC1, cv::Scalar(255));
        cv::resize(seen(cv::Rect(0, 0, 1280, 800)), seen, cv::Size(1100, 688), 0, 0, cv::INTER_AREA);
        seen.copyTo(padded(cv::Rect(90, 16, 1100, 688)));
        std::vector<calib::Marker> markers;
        calib::detectMarkers(padded, -1, markers);
        std::set<int> found;
        for (const calib::Marker &marker : markers) {
            cv::Point2f c(0, 0);
            for (const cv::Point2f &q : marker.corners)
                c += q * 0.25f;
            // Undoes the margin and the scaling to get back to window coordinates. The picture's
            // centre (640, 360) becomes (550 * 1280 / 1100, 344 * 800 / 688) = (640, 400), the
            // centre of the window.
            c = cv::Point2f((c.x - 90) * 1280.0f / 1100.0f, (c.y - 16) * 800.0f / 688.0f);
            if (rear)
                c.x = 1279 - c.x;
            // The id lies on the mark that shows it.
            int nearest = -1;
            double best = 1e9;
            for (int k = 0; k < 20; ++k) {
                const double d = std::hypot(c.x - dlg.points()[2 * k], c.y - dlg.points()[2 * k + 1]);
                if (d < best) {
                    best = d;
                    nearest = k;
                }
            }
            EXPECT_EQ(camera.patternId(nearest), marker.id);
            found.insert(marker.id);
        }
        // Every mounting must show exactly these nine ids. A set fails on a missing or a foreign
        // id but accepts one that was detected twice.
        EXPECT_EQ(found, (std::set<int>{6, 7, 8, 11, 12, 13, 16, 17, 18}));
    }
}

TEST_F(CalibDlgTest, ProgressArcsCloseOnTheTenthTickAndSignalOnTheTwelfth)
{
    display(1280, 800);
    dlg.setup(0, cpmMANUAL_SCREEN);
    dlg.prepareManualLayout();
    QSignalSpy next(&dlg, &CalibDlg::sigMCNextStepPointer);
    dlg.setPenDetected(true);
    EXPECT_TRUE(dlg.isTicking());
    // The outer arc's right end (angle 0) and its top (angle 90).
    const QPoint right(93, 56), top(56, 19);
    // Calling OnTimer directly makes the ticks countable without waiting for a real timer. Each
    // one adds 36 degrees, so the first gives 36 and the tenth 360.
    dlg.OnTimer();
    EXPECT_EQ(dlg.progress(), 36);
    EXPECT_EQ(markPixels(dlg).pixelColor(right), QColor(255, 0, 0));
    for (int tick = 2; tick <= 10; ++tick)
        dlg.OnTimer();
    EXPECT_EQ(dlg.progress(), 360);
    EXPECT_EQ(markPixels(dlg).pixelColor(top), QColor(255, 0, 0));
    // This is the eleventh tick: the circle is already closed, but the signal comes only with the
    // twelfth, which also clears the arc to white.
    dlg.OnTimer();
    EXPECT_EQ(next.count(), 0);
    dlg.OnTimer();
    EXPECT_EQ(next.count(), 1);
    EXPECT_EQ(markPixels(dlg).pixelColor(top), QColor(255, 255, 255));
    dlg.OnTimer();
    EXPECT_EQ(next.count(), 2); // every later tick until stopped
    dlg.setPenDetected(false);
    EXPECT_FALSE(dlg.isTicking());
    EXPECT_EQ(dlg.progress(), 0);
    EXPECT_EQ(markPixels(dlg).pixelColor(right), QColor(255, 255, 255));
    // At the end of the marks the progress no longer signals.
    dlg.setCurrentIndex(16);
    dlg.setPenDetected(true);
    // Index 16 is one past the last of the 16 manual marks. Fourteen ticks go beyond the twelfth,
    // so a signal that was still active would raise the count above 2.
    for (int tick = 0; tick < 14; ++tick)
        dlg.OnTimer();
    EXPECT_EQ(next.count(), 2);
}

TEST_F(CalibDlgTest, PenMarkMovesAndHidesAfterTheLastMark)
{
    display(1280, 800);
    dlg.setup(0, cpmMANUAL_SCREEN);
    dlg.prepareManualLayout();
    dlg.setCurrentIndex(0);
    // The index moves first and the animation follows: animateForward runs from the mark before
    // the current index to the current one, animateBackward from the mark after it.
    dlg.nextIndex();
    dlg.animateForward();
    EXPECT_EQ(dlg.animation()->startValue().toRect(), dlg.penMarkRect(0));
    EXPECT_EQ(dlg.animation()->endValue().toRect(), dlg.penMarkRect(1));
    dlg.prevIndex();
    dlg.animateBackward();
    EXPECT_EQ(dlg.animation()->startValue().toRect(), dlg.penMarkRect(1));
    EXPECT_EQ(dlg.animation()->endValue().toRect(), dlg.penMarkRect(0));
    // Going back from the first mark stays there and reads nothing outside the marks.
    dlg.prevIndex();
    EXPECT_EQ(dlg.currentIndex(), 0);
    dlg.animateBackward();
    dlg.setCurrentIndex(15);
    dlg.nextIndex();
    dlg.animateForward();
    EXPECT_FALSE(dlg.penMark()->isVisibleTo(&dlg));
    // The manual screen then draws nothing: the window shows no background.
    dlg.showCalib();
    // The expected colour comes from the background image itself, stretched to the window's size,
    // at a pixel that is compared both with the screen empty and after it returns.
    const QColor background = QImage(":/Skylo/irpen").scaled(1280, 800).pixelColor(640, 700);
    EXPECT_NE(dlg.grab().toImage().pixelColor(640, 700), background);
    // Back from there to the last mark: the mark and the screen return.
    dlg.prevIndex();
    dlg.animateBackward();
    EXPECT_EQ(dlg.currentIndex(), 15);
    EXPECT_TRUE(dlg.penMark()->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.animation()->endValue().toRect(), dlg.penMarkRect(15));
    EXPECT_EQ(dlg.grab().toImage().pixelColor(640, 700), background);
}

TEST_F(CalibDlgTest, KeysCloseAndCursor)
{
    display(1280, 800);
    QSignalSpy done(&dlg, &CalibDlg::calDlgWorkingDone);
    QSignalSpy prev(&dlg, &CalibDlg::sigMCPrevStepPointer);
    press(Qt::Key_Escape); // hidden: only logged
    press(Qt::Key_Delete);
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(prev.count(), 0);
    dlg.setup(1, cpmMANUAL_SCREEN); // one module: the configured display
    dlg.prepareManualLayout();
    dlg.showCalib();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.cursor().shape(), Qt::BlankCursor);
    press(Qt::Key_Delete);
    press(Qt::Key_Backspace);
    // Delete and Backspace each ask for the previous mark, while an ordinary key does nothing, so
    // three presses give two signals, each carrying the module number given to setup.
    press(Qt::Key_A);
    ASSERT_EQ(prev.count(), 2);
    EXPECT_EQ(prev[0][0].toInt(), 1);
    EXPECT_TRUE(dlg.isVisible());
    press(Qt::Key_Escape);
    EXPECT_TRUE(dlg.isHidden());
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done[0][0].toInt(), 1);
    EXPECT_EQ(dlg.cursor().shape(), Qt::ArrowCursor);
    // Escape has already reported once. Showing the window again and closing it must report a
    // second time, so both ways out tell the owner that the work is done.
    dlg.showCalib();
    dlg.close();
    EXPECT_TRUE(dlg.isHidden());
    EXPECT_EQ(done.count(), 2);
}

// Hidden by Escape, by a close or by anyone: the progress stops and no paint is waited for.
TEST_F(CalibDlgTest, NothingRunsBehindTheHiddenWindow)
{
    display(1280, 800);
    setCalibPointCount(20, 16);
    const std::function<void()> hides[] = {[this] { press(Qt::Key_Escape); }, [this] { dlg.close(); },
                                           [this] { dlg.hide(); }};
    for (const auto &hide : hides) {
        dlg.setup(0, cpmMANUAL_SCREEN);
        dlg.prepareManualLayout();
        dlg.showCalib();
        dlg.setPenDetected(true);
        // One tick makes the progress non-zero, so the later check for 0 shows that hiding reset
        // it.
        dlg.OnTimer();
        ASSERT_TRUE(dlg.isTicking());
        // update() only queues a paint, so the window is hidden while that paint is still to come.
        // A hidden window is not painted, so hiding has to end the wait itself.
        dlg.update();
        hide();
        EXPECT_TRUE(dlg.isHidden());
        EXPECT_FALSE(dlg.isTicking());
        EXPECT_EQ(dlg.progress(), 0);
        EXPECT_FALSE(dlg.isPaintPending());
    }
}

// The window takes the keys when it is shown and takes them back from any other window while
// it is up, but not from a box that must be answered; hidden, it leaves them.
TEST_F(CalibDlgTest, TakesTheKeysOnEveryShowAndHoldsThemWhileUp)
{
    display(1280, 800);
    QWidget wizard;
    wizard.setWindowTitle("wizard");
    int wizardActivations = 0;
    ActivationCounter counter(&wizardActivations);
    wizard.installEventFilter(&counter);
    wizard.show();
    wizard.activateWindow();
    ASSERT_TRUE(testsupport::waitFor([&] { return wizard.isActiveWindow(); }));
    // The second round shows that the keys are taken on a repeated show too, not just the first.
    for (int show = 0; show < 2; ++show) {
        SCOPED_TRACE(show);
        dlg.setup(0, cpmMANUAL_SCREEN);
        dlg.prepareManualLayout();
        dlg.showCalib();
        EXPECT_TRUE(testsupport::waitFor([&] { return dlg.isActiveWindow(); }));
        // The wizard takes the focus: it is taken back.
        const int before = wizardActivations;
        wizard.activateWindow();
        // Waiting for dlg alone could succeed at once, before the wizard had become active at all.
        // The higher count proves that the focus really left and came back.
        EXPECT_TRUE(testsupport::waitFor([&] { return wizardActivations > before && dlg.isActiveWindow(); }));
        dlg.hide();
        wizard.activateWindow();
        ASSERT_TRUE(testsupport::waitFor([&] { return wizard.isActiveWindow(); }));
    }
    // A box that waits for its answer keeps the keys.
    dlg.showCalib();
    ASSERT_TRUE(testsupport::waitFor([&] { return dlg.isActiveWindow(); }));
    QDialog box;
    box.setModal(true);
    box.show();
    box.activateWindow();
    ASSERT_TRUE(testsupport::waitFor([&] { return box.isActiveWindow(); }));
    // Taking the focus back would need the event loop, so it gets twenty turns to happen before
    // the box is checked again.
    for (int pass = 0; pass < 20; ++pass)
        QCoreApplication::processEvents();
    EXPECT_TRUE(box.isActiveWindow());
    EXPECT_FALSE(dlg.isActiveWindow());
    box.hide();
}

TEST_F(CalibDlgTest, PaintModesAndTheHandshake)
{
    display(1280, 800);
    dlg.setup(0, cpmBLACK);
    dlg.prepareAutoLayout();
    dlg.showCalib();
    // Nothing here runs the event loop, so showCalib and setPaintMode must themselves return with
    // the new mode already painted.
    EXPECT_FALSE(dlg.isPaintPending());
    EXPECT_FALSE(dlg.isBusy());
    EXPECT_EQ(dlg.lastPaintedMode(), cpmBLACK);
    EXPECT_EQ(dlg.grab().toImage().pixelColor(10, 10), QColor(Qt::black));
    dlg.setPaintMode(cpmWHITE);
    EXPECT_EQ(dlg.lastPaintedMode(), cpmWHITE);
    // cpmKEEP is a request rather than a mode to store: the window stays in the mode it had.
    dlg.setPaintMode(cpmKEEP);
    EXPECT_EQ(dlg.paintMode(), cpmWHITE);
    EXPECT_EQ(dlg.grab().toImage().pixelColor(10, 10), QColor(Qt::white));
}

TEST_F(CalibDlgTest, ModulesWithoutADisplayGetNoWindow)
{
    displays.setDisplays({QRect(0, 0, 1280, 800), QRect(1280, 0, 1280, 800)});
    config.setNumOfCamDevice(2);
    dlg.setup(1, cpmBLACK);
    EXPECT_EQ(dlg.geometry(), QRect(1280, 0, 1280, 800));
    // With two modules the valid numbers are 0 and 1; these lie just below, just above and well
    // above that range. Each must also discard the size left by the earlier valid setup.
    for (int dev : {-1, 2, 7}) {
        dlg.setup(dev, cpmBLACK);
        // Starting at 1 makes the check fail if getSize leaves its outputs untouched.
        int w = 1, h = 1;
        dlg.getSize(&w, &h);
        EXPECT_EQ(w, 0) << dev;
        EXPECT_EQ(h, 0) << dev;
    }
}

TEST_F(CalibDlgTest, StepFlag)
{
    EXPECT_FALSE(dlg.stepFlag());
    dlg.setStepFlag(true);
    EXPECT_TRUE(dlg.stepFlag());
}
