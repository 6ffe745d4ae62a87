/*
 * Fits a 13-parameter camera-to-screen map to point pairs by damped least squares. The camera
 * points in cam go through radial correction into undist and through a projective map into pred,
 * and the squared distance between pred and target is the error to lower. Each trial builds the
 * normal equations, solves them for a step, adds it to m_tp and maps the points again. The
 * equations read undist and pred, so mapAllPoints must run after every parameter change and before
 * the next build. The current model is kept apart from this, in a service slot that a guard object
 * fills.
 */
#include "WideCalibration.h"

#include <opencv2/core.hpp>

#include <QDebug>

#include <cmath>
#include <cstring>

namespace calib {

namespace {
platform::Service<WideCalibration> g_currentModel;

constexpr double kSseGoal = 16.0;
constexpr double kLambdaLimit = 10000000.0;
constexpr int kMaxPass = 4096;

// Comparisons with NaN are false, so a NaN starting error would otherwise keep its place as best.
// Here the first real number replaces it, and a NaN trial never wins.
bool betterError(double e, double best)
{
    return e < best || (std::isnan(best) && !std::isnan(e));
}
} // namespace

WideCalibration *currentWideCalibration()
{
    return g_currentModel.current();
}

CurrentWideCalibration::CurrentWideCalibration(WideCalibration *model)
    : ServiceInstall(g_currentModel.install(model))
{
}

WideCalibration::WideCalibration()
{
    std::memset(cam, 0, sizeof(cam));
    std::memset(target, 0, sizeof(target));
    std::memset(undist, 0, sizeof(undist));
    std::memset(pred, 0, sizeof(pred));
    // Loops over points run to n, so a smaller set needs n lowered, and n must not exceed the
    // array size kMaxCalibPoints.
    n = kMaxCalibPoints;
    loop = 0;
    sse = 0.0;
    lambda = 0.001;
    std::memset(m_tp, 0, sizeof(m_tp));
    std::memset(JtJ, 0, sizeof(JtJ));
    std::memset(gradient, 0, sizeof(gradient));
    std::memset(jacX, 0, sizeof(jacX));
    std::memset(jacY, 0, sizeof(jacY));
}

void WideCalibration::setParameters(const double *p)
{
    std::memcpy(m_tp, p, sizeof(m_tp));
}

void WideCalibration::getParameters(double *p) const
{
    std::memcpy(p, m_tp, sizeof(m_tp));
}

// Scales the offset from the centre by a factor that is 1 at the centre itself. With m_tp[10] =
// 1e-6, the two higher terms zero and an offset of (100, 0), r2 is 10000, f is 1.01 and the point
// moves to 101 from the centre.
void WideCalibration::undistortPoint(double u, double v, double &uu, double &vv) const
{
    const double du = u - m_tp[8];
    const double dv = v - m_tp[9];
    const double r2 = du * du + dv * dv;
    const double f = 1.0 + m_tp[10] * r2 + m_tp[11] * r2 * r2 + m_tp[12] * r2 * r2 * r2;
    uu = m_tp[8] + f * du;
    vv = m_tp[9] + f * dv;
}

void WideCalibration::cameraToScreen(double u, double v, double &x, double &y) const
{
    double uu, vv;
    undistortPoint(u, v, uu, vv);
    // The constant term of the divisor is fixed at 1, which leaves eight projective parameters,
    // m_tp[0] to m_tp[7].
    const double w = m_tp[6] * uu + m_tp[7] * vv + 1.0;
    x = (m_tp[0] * uu + m_tp[1] * vv + m_tp[2]) / w;
    y = (m_tp[3] * uu + m_tp[4] * vv + m_tp[5]) / w;
}

// Applies the same map as cameraToScreen, but rounds the corrected point to float, so the last
// digits of pred can differ from it.
void WideCalibration::mapAllPoints()
{
    for (int k = 0; k < n; ++k) {
        double uu, vv;
        undistortPoint(cam[k][0], cam[k][1], uu, vv);
        // The fit works on single-precision corrected points.
        uu = static_cast<float>(uu);
        vv = static_cast<float>(vv);
        undist[k][0] = uu;
        undist[k][1] = vv;
        const double w = m_tp[6] * uu + m_tp[7] * vv + 1.0;
        pred[k][0] = (m_tp[0] * uu + m_tp[1] * vv + m_tp[2]) / w;
        pred[k][1] = (m_tp[3] * uu + m_tp[4] * vv + m_tp[5]) / w;
    }
}

// Returns a sum, not a mean: 16 points that each miss by one unit give 16, which equals kSseGoal.
double WideCalibration::calcSse() const
{
    double e = 0.0;
    for (int k = 0; k < n; ++k) {
        const double dx = target[k][0] - pred[k][0];
        const double dy = target[k][1] - pred[k][1];
        e += dx * dx + dy * dy;
    }
    return e;
}

void WideCalibration::buildNormalEquations(int mode)
{
    std::memset(JtJ, 0, sizeof(JtJ));
    std::memset(gradient, 0, sizeof(gradient));
    std::memset(jacX, 0, sizeof(jacX));
    std::memset(jacY, 0, sizeof(jacY));
    const double *p = m_tp;
    const bool targetRows = (mode % 2) == 1;
    for (int k = 0; k < n; ++k) {
        const double u = cam[k][0], v = cam[k][1];
        const double uu = undist[k][0], vv = undist[k][1];
        const double tx = target[k][0], ty = target[k][1];
        const double w = p[6] * uu + p[7] * vv + 1.0;

        const double du = u - p[8], dv = v - p[9];
        const double r2 = du * du + dv * dv;
        const double r4 = r2 * r2;
        const double r6 = std::pow(r2, 3.0);
        const double f = 1.0 + p[10] * r2 + p[11] * r4 + p[12] * r6;
        // Derivative of f by r2. Since r2 changes by -2 * du per unit of m_tp[8], the chain rule
        // gives the -2 * fd * du terms below.
        const double fd = p[10] + 2.0 * p[11] * r2 + 3.0 * p[12] * r4;
        // Derivatives of the corrected point by cx, cy, k1, k2, k3.
        const double dU[5] = {(1.0 - f) - 2.0 * fd * du * du, -2.0 * fd * du * dv, du * r2, du * r4, du * r6};
        const double dV[5] = {-2.0 * fd * du * dv, (1.0 - f) - 2.0 * fd * dv * dv, dv * r2, dv * r4, dv * r6};
        const double nx = p[0] * uu + p[1] * vv + p[2];
        const double ny = p[3] * uu + p[4] * vv + p[5];
        const double w2 = w * w;
        // Quotient rule on nx / w and ny / w, by the corrected coordinates; the last five Jacobian
        // columns combine these with dU and dV.
        const double xu = (p[0] * w - p[6] * nx) / w2, xv = (p[1] * w - p[7] * nx) / w2;
        const double yu = (p[3] * w - p[6] * ny) / w2, yv = (p[4] * w - p[7] * ny) / w2;

        if (targetRows) {
            jacX[0] = tx / w;
            jacX[1] = ty / w;
        } else {
            jacX[0] = uu / w;
            jacX[1] = vv / w;
        }
        jacX[2] = 1.0 / w;
        jacX[3] = jacX[4] = jacX[5] = 0.0;
        jacX[6] = -tx * uu / w;
        jacX[7] = -tx * vv / w;
        jacY[0] = jacY[1] = jacY[2] = 0.0;
        jacY[3] = uu / w;
        jacY[4] = vv / w;
        jacY[5] = 1.0 / w;
        jacY[6] = -ty * uu / w;
        jacY[7] = -ty * vv / w;
        for (int i = 0; i < 5; ++i) {
            jacX[8 + i] = xu * dU[i] + xv * dV[i];
            jacY[8 + i] = yu * dU[i] + yv * dV[i];
        }

        // The residual is target minus prediction, which is why solveStep adds its step to m_tp.
        const double ex = tx - pred[k][0], ey = ty - pred[k][1];
        for (int r = 0; r < kModelParamCount; ++r) {
            for (int c = 0; c < kModelParamCount; ++c)
                JtJ[r * kModelParamCount + c] += jacX[r] * jacX[c] + jacY[r] * jacY[c];
            gradient[r] += jacX[r] * ex + jacY[r] * ey;
        }
    }
}

// The matrix header shares JtJ's memory, so the damping is written into JtJ itself. A second call
// without a new buildNormalEquations would add lambda twice. A large lambda shortens the step and
// turns it towards the plain gradient.
void WideCalibration::solveStep()
{
    cv::Mat a(kModelParamCount, kModelParamCount, CV_64F, JtJ);
    for (int i = 0; i < kModelParamCount; ++i)
        a.at<double>(i, i) += lambda;
    cv::Mat inv;
    cv::invert(a, inv, cv::DECOMP_LU); // a singular matrix gives a zero inverse: no step
    const cv::Mat g(kModelParamCount, 1, CV_64F, gradient);
    const cv::Mat step = inv * g;
    for (int i = 0; i < kModelParamCount; ++i)
        m_tp[i] += step.at<double>(i);
}

// A trial that raises the error is not undone: the next one starts from where it landed, and only
// bestTp remembers the best point.
void WideCalibration::CalibrationWide(int mode, const double *start)
{
    lambda = 0.001;
    setParameters(start);
    mapAllPoints();
    double e = calcSse();
    qDebug("sse = %lf", e);

    // The fit ends with the best parameters it reached, not with a last rejected trial.
    double best = e;
    double bestTp[kModelParamCount];
    getParameters(bestTp);
    auto trial = [&]() {
        buildNormalEquations(mode);
        solveStep();
        mapAllPoints();
        e = calcSse();
        if (betterError(e, best)) {
            best = e;
            getParameters(bestTp);
        }
    };

    int i = 0;
    bool raised = false;
    // Both conditions must fail to end the loop here, so a small error alone does not stop it
    // while lambda is below its limit.
    while (e > kSseGoal || lambda < kLambdaLimit) {
        const double prev = e;
        trial();
        qDebug("sse = %lf", e);
        bool ended = false;
        if (e >= prev) {
            raised = true;
            do {
                lambda *= 10.0;
                trial();
                qDebug("  lambda = %e, sse = %lf", lambda, e);
                if (lambda > kLambdaLimit) {
                    ended = true;
                    break;
                }
            } while (e >= prev);
        }
        if (ended)
            break;
        // After raises, a success lowers lambda by one step only, and the next success without a
        // raise resets it. Raised from 0.001 to 0.1, it goes to 0.01 and then to 0.001.
        if (prev > e) {
            if (raised) {
                lambda /= 10.0;
                raised = false;
            } else {
                lambda = 0.001;
            }
        }
        qDebug("loop = %d, sse = %lf", i, e);
        ++i;
        // The test follows the increment, so up to 4097 passes can run and loop can end as 4097.
        if (i > kMaxPass)
            break;
    }
    qDebug("loop = %d, sse = %lf (end)", i, e);
    // Maps again so that undist and pred belong to the restored parameters and agree with sse.
    setParameters(bestTp);
    mapAllPoints();
    loop = i;
    sse = best;

    qDebug() << "CalibrationWide()";
    qDebug() << "m_tp =";
    qDebug("%e, %e, %e", m_tp[0], m_tp[1], m_tp[2]);
    qDebug("%e, %e, %e", m_tp[3], m_tp[4], m_tp[5]);
    qDebug("%e, %e", m_tp[6], m_tp[7]);
    qDebug("%e, %e", m_tp[8], m_tp[9]);
    qDebug("%e, %e, %e", m_tp[10], m_tp[11], m_tp[12]);
    for (int k = 0; k < kModelParamCount; ++k)
        qDebug("        m_tp[%2d] = %e;", k, m_tp[k]);
}

void WideCalibration::CalibrationMain(int mode, const double *start)
{
    qDebug() << "CalibrationMain()" << mode;
    CalibrationWide(mode, start);
}

} // namespace calib
