/*
 * Fits the 13-parameter camera-to-window model to measured points and judges whether the fit is
 * good enough. The automatic and the manual entry points both filter the shared centre table
 * through collectCalibPoints, then hand the compacted pairs to calcCalibParameter, which runs the
 * solver from several starts and keeps the result with the smallest error. They report through the
 * shared calib_success, ac_loop and ac_sse, and tp can be overwritten even when calib_success ends
 * as 0, so check the flag before using tp. calcYThreshold works afterwards on a finished parameter
 * set.
 */
#include "CalibFit.h"

#include "calibration/WideCalibration.h"

#include <QDebug>

#include <cfloat>
#include <cmath>
#include <memory>

namespace calib {

namespace {
// Indices run row by row with five columns, and the row starting at 20 is excluded. So 9 (column
// 4) is a side point, while 24 is not, although it is also in column 4.
bool isSidePoint(int k)
{
    const int column = k % 5;
    return k < 20 && (column == 0 || column == 4);
}
} // namespace

void setLensStartParameters(uint8_t lens, double *p)
{
    struct LensStart
    {
        double cx, cy, k1, k2, k3;
    };
    static const LensStart kWide = {682.6771, 325.4162, 2.945825e-07, 2.667841e-13, -1.078467e-19};
    static const LensStart kNormal = {619.8648, 330.0687, 1.12361e-08, 1.89171e-12, -4.075417e-19};
    static const LensStart kFishNew = {617.2931, 351.1378, 1.330351e-06, -7.278473e-13, 9.205437e-18};
    static const LensStart kFishOld = {612.0396, 325.86, 1.357969e-06, -1.929077e-13, 1.002503e-17};
    static const LensStart kNone = {640.0, 360.0, 0.0, 0.0, 0.0};
    // A lens code without a branch below starts at the centre of a 1280 x 720 image with no
    // distortion.
    const LensStart *s = &kNone;
    if (lens == 1)
        s = &kWide;
    else if (lens == 2 || lens == 4)
        s = &kNormal;
    else if (lens == 3)
        s = CalibInformation.acParameter >= 10 ? &kFishNew : &kFishOld;
    p[8] = s->cx;
    p[9] = s->cy;
    p[10] = s->k1;
    p[11] = s->k2;
    p[12] = s->k3;
}

int collectCalibPoints(const FloatPair *points, int count, const DoublePair *targets, DoublePair *camOut,
                       DoublePair *targetOut, int &sideCount)
{
    sideCount = 0;
    int n = 0;
    // The cap bounds both the reads and the writes, so output arrays of kMaxCalibPoints entries
    // always suffice.
    for (int k = 0; k < count && k < kMaxCalibPoints; ++k) {
        const float x = points[k].x;
        const float y = points[k].y;
        // Written as a negated test so that a NaN coordinate is rejected too; a centre left at (0,
        // 0) because nothing was found also drops out here.
        if (!(x > 3.0f && y > 3.0f))
            continue;
        // The outputs are packed: n lags behind k after the first rejected point, and the target
        // must be taken from k to stay paired with its camera point.
        camOut[n] = {x, y};
        targetOut[n] = targets[k];
        qDebug("No. %d CAM Coordi x : %f CAM Coordi y : %f  WIN Coordi x : %f WIN Coordi y : %f", k, x, y,
               targets[k].x, targets[k].y);
        if (count == CalibPointCount[0] && isSidePoint(k))
            ++sideCount;
        ++n;
    }
    return n;
}

bool calcCalibParameter(bool automatic, int n, const DoublePair *cam, const DoublePair *target, double *tp,
                        int &loop, double &sse)
{
    // On this return loop and sse also keep their old values.
    if (n < 0 || n > kMaxCalibPoints)
        return false;
    auto model = std::make_unique<WideCalibration>();
    // Declared after the model, so it is destroyed first and the model outlives its installation.
    CurrentWideCalibration current(model.get());
    for (int k = 0; k < n; ++k) {
        model->cam[k][0] = cam[k].x;
        model->cam[k][1] = cam[k].y;
        model->target[k][0] = target[k].x;
        model->target[k][1] = target[k].y;
        qDebug("No. %2d: CAM x: %11.6f CAM y: %11.6f WIN x: %11.6f WIN y: %11.6f", k, cam[k].x, cam[k].y,
               target[k].x, target[k].y);
    }

    // Modes come in pairs with identical starts; within a pair only the mode number given to the
    // solver differs. Modes 0 and 1 use an identity homography and centre (640, 480), 2 and 3 add
    // the lens values, 4 and 5 also take the marker homography.
    const int modeCount = automatic ? 6 : 2;
    double modeTp[6][kModelParamCount];
    int modeLoop[6] = {};
    double modeSse[6] = {};
    for (int m = 0; m < modeCount; ++m) {
        double start[kModelParamCount] = {1, 0, 0, 0, 1, 0, 0, 0, 640.0, 360.0, 0, 0, 0};
        if (m < 2) {
            start[9] = 480.0;
        } else {
            setLensStartParameters(CalibInformation.lens, start);
            if (m >= 4) {
                for (int i = 0; i < 8; ++i)
                    start[i] = ac_marker_homography[i];
            }
        }
        model->n = n;
        model->CalibrationMain(m, start);
        // One model serves all the modes, so its results must be copied out before the next run
        // replaces them.
        model->getParameters(modeTp[m]);
        modeLoop[m] = model->loop;
        modeSse[m] = model->sse;
    }

    double minSse = DBL_MAX;
    int minMode = -1;
    for (int m = 0; m < modeCount; ++m) {
        // A NaN or infinite error fails this test and can never win. On a tie the earlier mode
        // stays: errors of NaN, 40, 12, 12 select mode 2.
        if (modeSse[m] < minSse) {
            minSse = modeSse[m];
            minMode = m;
        }
    }
    for (int m = 0; m < modeCount; ++m)
        qDebug() << "mode =" << m << modeLoop[m] << modeSse[m];
    qDebug() << "min_sse =" << minSse << "min_sse_mode =" << minMode;

    if (minMode < 0) {
        // Every start mode ended without a finite error: nothing to hand out.
        loop = modeLoop[modeCount - 1];
        sse = std::nan("");
        return false;
    }
    for (int i = 0; i < kModelParamCount; ++i)
        tp[i] = modeTp[minMode][i];
    loop = modeLoop[minMode];
    sse = modeSse[minMode];
    return true;
}

void AC_CallCalcCalibParameter(const cv::Mat &patternImage, double *tp)
{
    Q_UNUSED(patternImage); // the fit works on the point tables only
    qDebug() << "AC_CallCalcCalibParameter";
    DoublePair camPts[kMaxCalibPoints], targets[kMaxCalibPoints];
    int side = 0;
    const int count = CalibPointCount[0];
    const int n = collectCalibPoints(ac_pattern_center_twk, count, CalibInformation.ac_window_points, camPts,
                                     targets, side);
    qDebug() << "nRealCornerCount =" << n << ", nSidePatternCount =" << side;
    // Up to eight points may be missing, for example 17 of 25 are enough, but at least two must
    // lie on the sides.
    if (n >= count - 8 && n <= count && side >= 2) {
        const bool ok = calcCalibParameter(true, n, camPts, targets, tp, ac_loop, ac_sse);
        // The error limit grows with the points used, 64 for each: 20 points allow anything below
        // 1280.
        calib_success = (ok && ac_sse < 64.0 * n) ? 1 : 0;
    } else {
        calib_success = 0;
    }
}

void MC_CallCalcCalibParameter(double *tp)
{
    qDebug() << "MC_CallCalcCalibParameter";
    DoublePair camPts[kMaxCalibPoints], targets[kMaxCalibPoints];
    int side = 0;
    const int count = CalibPointCount[1];
    const int n = collectCalibPoints(ac_pattern_center_twk, count, CalibInformation.ac_window_points, camPts,
                                     targets, side);
    // Unlike the automatic fit, one rejected point is enough to refuse the whole set.
    if (n == count) {
        const bool ok = calcCalibParameter(false, n, camPts, targets, tp, ac_loop, ac_sse);
        calib_success = (ok && ac_sse < 64.0 * n) ? 1 : 0;
    } else {
        calib_success = 0;
    }
}

int calcYThreshold(const double *tp, int width, int height)
{
    auto model = std::make_unique<WideCalibration>();
    model->setParameters(tp);
    CurrentWideCalibration current(model.get());
    // For a window height of 1080 the band covers y from 0 up to, but not including, 324.
    const double limit = height * 30.0 / 100.0;
    // The largest row wins, so the scan runs upwards and stops at the first row that sees the band.
    int result = -1;
    for (int v = 719; v >= 0 && result < 0; --v) {
        // One column inside the band settles the row. If none ever matches, all 1280 x 720 pixels
        // are mapped before -1 is returned.
        for (int u = 0; u < 1280; ++u) {
            double x, y;
            model->cameraToScreen(u, v, x, y);
            if (x >= 0 && x < width && y >= 0 && y < limit) {
                result = v;
                break;
            }
        }
    }
    qDebug() << "calcYThreshold():" << limit << "->" << result;
    return result;
}

} // namespace calib
