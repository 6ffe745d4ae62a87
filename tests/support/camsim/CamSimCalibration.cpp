/*
 * Renders what a camera would see of a calibration screen and loads it into a simulated module. A
 * scene is built on first request and shared afterwards; its frames serve an automatic run, and
 * its model turns window marks into camera points for a manual one.
 */
#include "CamSimCalibration.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>

#include <map>
#include <memory>
#include <tuple>

namespace camsim {

namespace {

QByteArray frameBytes(const cv::Mat &frame)
{
    const std::vector<uint8_t> buffer = synthcam::SyntheticCamera::toBuffer(frame);
    return QByteArray(reinterpret_cast<const char *>(buffer.data()), static_cast<int>(buffer.size()));
}

} // namespace

const CalibrationScene &calibrationScene(int lensCode, int acParameter, int width, int height, bool ceiling,
                                         bool rear)
{
    using Key = std::tuple<int, int, int, int, bool, bool>;
    static QMutex mutex;
    static std::map<Key, std::unique_ptr<CalibrationScene>> scenes;
    // The lock is held while rendering, so a second caller with the same key waits for the
    // finished scene.
    QMutexLocker lock(&mutex);
    const Key key(lensCode, acParameter, width, height, ceiling, rear);
    std::unique_ptr<CalibrationScene> &scene = scenes[key];
    if (!scene) {
        scene = std::make_unique<CalibrationScene>();
        synthcam::Settings &s = scene->settings;
        s.windowWidth = width;
        s.windowHeight = height;
        s.ceiling = ceiling;
        s.rear = rear;
        s.model = synthcam::makeModel(lensCode, acParameter, width, height, ceiling, rear);
        s.supersample = 2;
        s.noiseSigma = 2.0;
        // The seed depends on the lens code alone: code 2 gives 13 on each run.
        s.seed = 11 + lensCode;
        const synthcam::Frames frames = synthcam::SyntheticCamera(s).capture();
        scene->black = frameBytes(frames.black);
        scene->white = frameBytes(frames.white);
        scene->pattern = frameBytes(frames.pattern);
    }
    // Scenes are not removed from the map, so the reference stays valid after the lock is
    // released.
    return *scene;
}

void loadAutoCalibration(CamSimModule &module, const CalibrationScene &scene)
{
    module.setCalibImage(101, scene.black);
    module.setCalibImage(102, scene.white);
    module.setCalibImage(103, scene.pattern);
}

QVector<QPointF> touchedCameraPoints(const synthcam::Model &model, const float *marks, int count)
{
    QVector<QPointF> points;
    // The array must hold 2 * count floats; mark 3 is read from elements 6 and 7.
    for (int i = 0; i < count; ++i) {
        double u = -1, v = -1;
        synthcam::modelScreenToCamera(model, marks[2 * i], marks[2 * i + 1], u, v);
        points.append(QPointF(u, v));
    }
    return points;
}

void loadManualCalibration(CamSimModule &module, const CalibrationScene &scene, const float *marks, int count)
{
    module.setManualTouches(touchedCameraPoints(scene.settings.model, marks, count));
}

} // namespace camsim
