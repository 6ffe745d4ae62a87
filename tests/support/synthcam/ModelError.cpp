/*
 * Samples the camera frame on a grid and returns the worst gap between fitted and true screen
 * point, or 0 when no sample qualifies.
 */
#include "ModelError.h"

#include "SyntheticCamera.h"
#include "calibration/WideCalibration.h"

#include <algorithm>
#include <array>
#include <cmath>

double synthcam::maxModelError(const SyntheticCamera &camera, const double *tp, bool inner, int nStep)
{
    calib::WideCalibration fitted;
    fitted.setParameters(tp);
    const std::array<float, 50> marks = camera.windowPoints();
    double worst = 0;
    for (int v = 0; v < 720; v += nStep) {
        for (int u = 0; u < 1280; u += nStep) {
            if (!camera.seesScreen(u, v))
                continue;
            double tx, ty, fx, fy;
            camera.truthScreenPoint(u, v, tx, ty);
            // Coordinates are stored as x, y pairs: marks[0] and marks[1] belong to mark 0,
            // marks[8] is the x of mark 4, marks[31] the y of mark 15.
            if (inner && (tx < marks[0] || tx > marks[8] || ty < marks[1] || ty > marks[31]))
                continue;
            fitted.cameraToScreen(u, v, fx, fy);
            worst = std::max(worst, std::hypot(fx - tx, fy - ty));
        }
    }
    return worst;
}
