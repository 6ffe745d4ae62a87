#pragma once

#include "CamSimModule.h"
#include "SyntheticCamera.h"

#include <QByteArray>
#include <QPointF>
#include <QVector>

// What a simulated module sees during calibration, drawn by the synthetic camera through a
// known camera-to-screen model: the three frames of an automatic run and the camera points of
// the touched marks of a manual run.
namespace camsim {

struct CalibrationScene
{
    synthcam::Settings settings;
    QByteArray black, white, pattern; // 921,600 bytes each, rows in order
};

// The scene of a width x height window for a lens code and mounting (rendered once per
// combination and kept for the process).
const CalibrationScene &calibrationScene(int lensCode, int acParameter, int width, int height, bool ceiling,
                                         bool rear);

// Loads the scene's frames as the module's black (101), white (102) and pattern (103) images.
void loadAutoCalibration(CamSimModule &module, const CalibrationScene &scene);

// The camera points where a pen touching each of the given window marks ((x, y) pairs, mark
// index order) is seen through the model.
QVector<QPointF> touchedCameraPoints(const synthcam::Model &model, const float *marks, int count);

// Loads the touches of a manual run of the scene's window: marks from the manual layout.
void loadManualCalibration(CamSimModule &module, const CalibrationScene &scene, const float *marks,
                           int count);

} // namespace camsim
