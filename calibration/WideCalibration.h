#pragma once

#include "calibration/CalibEngineState.h"
#include "platform/Service.h"

namespace calib {

// The 13-parameter camera-to-screen model and its damped Gauss-Newton fit:
// radial correction about (cx, cy), then a projective map.
class WideCalibration
{
public:
    WideCalibration();

    void setParameters(const double *p);
    void getParameters(double *p) const;

    void undistortPoint(double u, double v, double &uu, double &vv) const;
    void cameraToScreen(double u, double v, double &x, double &y) const;

    void mapAllPoints();
    double calcSse() const;
    void buildNormalEquations(int mode);
    void solveStep();
    void CalibrationWide(int mode, const double *start);
    void CalibrationMain(int mode, const double *start);

    double cam[kMaxCalibPoints][2];
    double target[kMaxCalibPoints][2];
    double undist[kMaxCalibPoints][2];
    double pred[kMaxCalibPoints][2];
    int n;
    int loop;
    double sse;
    double lambda;
    double m_tp[kModelParamCount];
    double JtJ[kModelParamCount * kModelParamCount];
    double gradient[kModelParamCount];
    double jacX[kModelParamCount];
    double jacY[kModelParamCount];
};

// The model that the undistortion helpers use while a procedure runs; null otherwise.
WideCalibration *currentWideCalibration();

// Makes a model current for the lifetime of this guard; what was current before is back
// afterwards, so no pointer to a finished computation is left behind (see platform/Service.h).
class CurrentWideCalibration : public platform::ServiceInstall<WideCalibration>
{
public:
    explicit CurrentWideCalibration(WideCalibration *model);
};

} // namespace calib
