/*
 * Connects simulated modules to a controller, feeds them synthetic camera images and measures how
 * far a fitted model strays from the scene's truth. connectFor comes first, because its lens and
 * mounting choices select the scene that the later helpers load and compare with. A manual run
 * then goes through startManual and one touch per mark, while the wait helpers run the event loop
 * until the controller or module reaches a state.
 */
#include "CalibrationTestSupport.h"

#include "ModelError.h"

#include "calibration/CalibEngineState.h"
#include "calibration/CalibFit.h"
#include "calibration/PatternCenters.h"
#include "calibration/WideCalibration.h"
#include "foundation/CalibPointCount.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <cmath>
#include <cstring>

void CalibrationFixture::connectFor(int count, int lensSelect, bool ceiling, bool rear, bool calibrated)
{
    m_nLensSelect = lensSelect;
    m_bCeiling = ceiling;
    m_bRear = rear;
    if (count == 2)
        displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)});
    for (int i = 0; i < count; ++i)
        addModule(QByteArray("SIM-") + QByteArray::number(i), calibrated);
    create();
    // The settings are written before the modules connect, so connecting already runs with them.
    config->setLensSelect(lensSelect);
    config->setCheckCeiling(ceiling);
    config->setCheckRear(rear);
    // No predefined tweak offsets: they model a real module's biases, which the synthetic
    // camera does not have.
    config->setPenSelect(2);
    connectModules();
    for (int i = 0; i < count; ++i) {
        camsim::loadAutoCalibration(module(i), scene());
        // Packets from connecting are dropped, so later counts and order checks cover the run
        // alone.
        module(i).clearReceived();
    }
    prompt.m_shown.clear();
}

const camsim::CalibrationScene &CalibrationFixture::scene() const
{
    // Lens selections 0 to 2 become codes 1 to 3 and anything else becomes 0, so selection 3 asks
    // for a scene with lens code 0.
    return camsim::calibrationScene(lensCodeFor(m_nLensSelect), 10, 1920, 1080, m_bCeiling, m_bRear);
}

bool CalibrationFixture::waitRunOver()
{
    // Both states must have left calibration. This also holds before a run begins, so call it only
    // after starting one.
    return waitFor([this] {
        return ctl->getCalibrationState() == ecsIDLE_CALIBRATION &&
               ctl->getThreadState() != etaAUTO_CALIBRATION && ctl->getThreadState() != etaMANUAL_CALIBRATION;
    });
}

bool CalibrationFixture::waitState(CALIBRATION_STATE state)
{
    return waitFor([this, state] { return ctl->getCalibrationState() == state; });
}

tCalibParameter CalibrationFixture::storedRecord(int i)
{
    const QByteArray bytes = module(i).lastCalibParameter();
    if (bytes.size() != kCalibParameterSize)
        return tCalibParameter();
    return readCalibParameter(reinterpret_cast<const unsigned char *>(bytes.constData()));
}

QVector<uint32_t> CalibrationFixture::codesFrom(int i, uint32_t from)
{
    const QVector<uint32_t> all = module(i).receivedCodes();
    const int start = all.indexOf(from);
    // An empty result means the code never arrived; otherwise the list starts with that code
    // itself.
    return start < 0 ? QVector<uint32_t>() : all.mid(start);
}

void ManualRunFixture::startManual()
{
    // Set before the start, so that the first mark is already held when the module is asked for
    // it.
    module(0).setHoldMarks(true);
    ctl->startManualCalibration();
    ASSERT_EQ(ctl->getCalibrationState(), ecsMANUAL_CAL_CAPTURE_POINT_IMAGE);
    ASSERT_TRUE(dlg()->isVisible());
    // 16 marks as x, y pairs: mark 3 is at indices 6 and 7. The touches below are computed from
    // these copied positions.
    for (int i = 0; i < 32; ++i)
        m_fMarks[i] = dlg()->points()[i];
    camsim::loadManualCalibration(module(0), scene(), m_fMarks, 16);
    m_touches = camsim::touchedCameraPoints(scene().settings.model, m_fMarks, 16);
}

bool ManualRunFixture::waitSeen(int i, int dev)
{
    return waitFor([this, i, dev] { return module(dev).pendingMark() == i && dlg()->isTicking(); });
}

void ManualRunFixture::holdUntilComplete()
{
    // The limit of 20 ticks ends the loop even if the progress never completes; touch then fails
    // on the unchanged index.
    for (int tick = 0; tick < 20 && dlg()->isTicking(); ++tick)
        dlg()->OnTimer();
}

void ManualRunFixture::touch(int i, int dev)
{
    ASSERT_TRUE(waitSeen(i, dev)) << "mark " << i;
    ASSERT_EQ(dlg()->currentIndex(), i);
    holdUntilComplete();
    ASSERT_EQ(dlg()->currentIndex(), i + 1);
    ASSERT_TRUE(module(dev).releaseMark());
}

void pressKey(QWidget *w, int key)
{
    // sendEvent delivers directly and returns after the handler has run, so the window needs no
    // keyboard focus.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

double maxModelError(const camsim::CalibrationScene &scene, const double *tp, bool inner)
{
    return synthcam::maxModelError(synthcam::SyntheticCamera(scene.settings), tp, inner, 8);
}

double layoutModelError(const camsim::CalibrationScene &scene, int lensCode, bool inner)
{
    const synthcam::SyntheticCamera camera(scene.settings);
    // The point counts and the marker homography are shared by the whole process, so both are put
    // back after the fit.
    const int savedCounts[2] = {CalibPointCount[0], CalibPointCount[1]};
    setCalibPointCount(20, 16);
    const std::array<float, 50> points = camera.windowPoints();
    calib::setCalibInformation(points.data(), 20, scene.settings.ceiling, scene.settings.rear,
                               scene.settings.windowWidth, scene.settings.windowHeight, lensCode, 10, 2);
    double savedHomography[9];
    std::memcpy(savedHomography, calib::ac_marker_homography, sizeof(savedHomography));
    // With the identity, the homography leaves points where they are.
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(calib::ac_marker_homography, identity, sizeof(identity));
    const std::array<cv::Point2d, 20> truth = camera.truthCentres();
    calib::DoublePair cam[20], target[20];
    for (int k = 0; k < 20; ++k) {
        cam[k] = {truth[k].x, truth[k].y};
        target[k] = {points[2 * k], points[2 * k + 1]};
    }
    double tp[13] = {};
    int loop = 0;
    double sse = 0;
    calib::calcCalibParameter(true, 20, cam, target, tp, loop, sse);
    std::memcpy(calib::ac_marker_homography, savedHomography, sizeof(savedHomography));
    setCalibPointCount(savedCounts[0], savedCounts[1]);
    return maxModelError(scene, tp, inner);
}
