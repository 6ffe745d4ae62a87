/*
 * Maps camera pixels to the screen with the help of the markers, and uses that mapping to refine
 * measured centres. A camera point is first undistorted by the current wide calibration and then
 * sent through the homography of the current Calibration; both must be installed, and
 * calcProjection has to fit the homography before the mapping means anything. The way back has no
 * closed form here: searchNearestCameraPoint scans camera positions around a start point.
 * tweakMarkerCenter applies this to every marker detection and averages the results per grid
 * index.
 */
#include "MarkerHomography.h"

#include "calibration/CalibEngineState.h"
#include "calibration/PatternGrid.h"
#include "calibration/PatternImage.h"
#include "calibration/WideCalibration.h"

#include <QDebug>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace calib {

namespace {
platform::Service<Calibration> g_currentCalibration;
}

Calibration *currentCalibration()
{
    return g_currentCalibration.current();
}

CurrentCalibration::CurrentCalibration(Calibration *calibration)
    : ServiceInstall(g_currentCalibration.install(calibration))
{
}

// With h all zero, CalcNewPoint divides zero by zero and yields NaN until a fit has filled it.
Calibration::Calibration() : n(0)
{
    std::memset(screen, 0, sizeof(screen));
    std::memset(camera, 0, sizeof(camera));
    std::memset(h, 0, sizeof(h));
}

// Each pair gives two equations that are linear in the nine entries of h, from x * (h6 u + h7 v +
// h8) = h0 u + h1 v + h2 and the same for y. Camera (2, 3) with screen x = 10 gives the row 2, 3,
// 1, 0, 0, 0, -20, -30, -10.
void Calibration::buildDltMatrix()
{
    m_matA = cv::Mat::zeros(2 * n, 9, CV_64F);
    for (int i = 0; i < n; ++i) {
        const float u = camera[i][0], v = camera[i][1];
        const float x = screen[i][0], y = screen[i][1];
        double *r0 = m_matA.ptr<double>(2 * i);
        double *r1 = m_matA.ptr<double>(2 * i + 1);
        const double row0[9] = {u, v, 1, 0, 0, 0, -(u * x), -(v * x), -x};
        const double row1[9] = {0, 0, 0, u, v, 1, -(u * y), -(v * y), -y};
        std::memcpy(r0, row0, sizeof(row0));
        std::memcpy(r1, row1, sizeof(row1));
    }
}

// cv::eigen stores eigenvectors as rows, so row 8 belongs to the smallest eigenvalue: the unit
// vector h for which A h comes closest to zero. It must run after the decomposition.
void Calibration::takeHomography()
{
    for (int i = 0; i < 9; ++i)
        h[i] = m_matEigenVectors.at<double>(8, i);
}

void Calibration::CalibrationMain()
{
    qDebug() << "Calibration::CalibrationMain() - 1";
    // Outside this range h keeps its previous content.
    if (n < 1 || n > 9)
        return;
    buildDltMatrix();
    // The product is a symmetric 9 x 9 matrix however many points there are, as cv::eigen
    // requires.
    m_matAtA = m_matA.t() * m_matA;
    cv::eigen(m_matAtA, m_matEigenValues, m_matEigenVectors); // descending eigenvalues
    takeHomography();
    qDebug() << "Calibration::CalibrationMain()";
    qDebug() << h[0] << h[1] << h[2];
    qDebug() << h[3] << h[4] << h[5];
    qDebug() << h[6] << h[7] << h[8];
}

void Calibration::getHomography(double *out) const
{
    std::memcpy(out, h, sizeof(h));
}

void Calibration::CalcNewPoint(double u, double v, double &x, double &y) const
{
    const double w = h[6] * u + h[7] * v + h[8];
    // A vanishing divisor is only logged. The division still takes place, so callers have to cope
    // with infinite, NaN or huge results, as outlineOnScreen does.
    if (std::fabs(w) < DBL_EPSILON)
        qDebug() << "Calibration::CalcNewPoint:" << u << v << w;
    // Any common factor in h cancels in these quotients, so the unnormalised h can be used
    // directly.
    x = (h[0] * u + h[1] * v + h[2]) / w;
    y = (h[3] * u + h[4] * v + h[5]) / w;
}

bool calcProjection(const cv::Mat &image, const std::array<QPointF, 25> &centers, double *out)
{
    Q_UNUSED(image);
    Calibration *cal = currentCalibration();
    WideCalibration *model = currentWideCalibration();
    if (!cal || !model)
        return false;
    int i = 0;
    const int count = std::min(CalibPointCount[0], kMaxCalibPoints);
    for (int k = 0; k < count && i < 9; ++k) {
        if (!isMarkerIndex(k) || (centers[k].x() == 0.0 && centers[k].y() == 0.0))
            continue;
        double uu, vv;
        // The homography is fitted on undistorted points because cameraToScreenByMarkers feeds it
        // undistorted points as well.
        model->undistortPoint(centers[k].x(), centers[k].y(), uu, vv);
        cal->camera[i][0] = static_cast<float>(uu);
        cal->camera[i][1] = static_cast<float>(vv);
        cal->screen[i][0] = static_cast<float>(CalibInformation.ac_window_points[k].x);
        cal->screen[i][1] = static_cast<float>(CalibInformation.ac_window_points[k].y);
        ++i;
    }
    // A homography has eight degrees of freedom and each pair supplies two equations, so four
    // pairs are the minimum. On failure out is left untouched.
    if (i < 4) {
        qDebug() << "calcProjection(): nRealCornerCount =" << i;
        return false;
    }
    cal->n = i;
    cal->CalibrationMain();
    double h[9];
    cal->getHomography(h);
    if (h[8] == 0.0 || !std::isfinite(h[8])) {
        // A homography without a finite scale cannot be normalised: keep the previous one.
        qDebug() << "calcProjection(): degenerate homography";
        return false;
    }
    // Fixes the free scale so that the last entry becomes 1: with h[8] = 0.5, an entry of 1 turns
    // into 2. The calibration object keeps its unscaled values.
    for (int k = 0; k < 8; ++k)
        out[k] = h[k] / h[8];
    out[8] = h[8] / h[8];
    return true;
}

void cameraToScreenByMarkers(double u, double v, double &x, double &y)
{
    const WideCalibration *model = currentWideCalibration();
    const Calibration *cal = currentCalibration();
    if (!model || !cal) {
        // NaN fails every ordered comparison, so a missing calibration can never count as a match
        // in the search or in a range test.
        x = y = std::nan("");
        return;
    }
    double uu, vv;
    model->undistortPoint(u, v, uu, vv);
    cal->CalcNewPoint(uu, vv, x, y);
}

// Scans a square of 10 pixels to each side in steps of 0.2, about 100 by 100 mappings per call.
// The true position must lie within that square, and the result is no finer than the step.
void searchNearestCameraPoint(double x, double y, double uStart, double vStart, double &u, double &v,
                              double &distance)
{
    double best = DBL_MAX;
    double bu = -1, bv = -1;
    for (double sv = vStart - 10; sv < vStart + 10; sv += 0.2) {
        for (double su = uStart - 10; su < uStart + 10; su += 0.2) {
            double xs, ys;
            cameraToScreenByMarkers(su, sv, xs, ys);
            // Squared and never rooted, so the distance handed back is squared too: offsets of 3
            // and 4 give 25.
            const double d = (y - ys) * (y - ys) + (x - xs) * (x - xs);
            if (d < best) {
                best = d;
                bu = su;
                bv = sv;
            }
        }
    }
    // Both stay at -1 if no position mapped to a usable number; callers take a negative coordinate
    // as a failed search.
    u = bu;
    v = bv;
    distance = best;
}

std::vector<cv::Point> outlineOnScreen(const std::vector<cv::Point> &contour)
{
    std::vector<cv::Point> screenOutline;
    screenOutline.reserve(contour.size());
    for (const cv::Point &p : contour) {
        double x, y;
        cameraToScreenByMarkers(p.x, p.y, x, y);
        // The bound of 1e9 also keeps the casts below within the range of a 32-bit int. One bad
        // point discards the whole outline, since a partial one would have a shifted centroid.
        if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9 || std::fabs(y) > 1e9)
            return {}; // no usable outline through a degenerate mapping
        // Halves round upwards for negative values too, so -2.5 becomes -2 and the rounding does
        // not change direction at zero.
        screenOutline.emplace_back(static_cast<int>(std::floor(x + 0.5)),
                                   static_cast<int>(std::floor(y + 0.5)));
    }
    return screenOutline;
}

namespace {

struct RefinedMarker
{
    bool hasCentre = false;
    double cx = 0, cy = 0, tu = -1, tv = -1, d = 0;
};

// Under perspective the centroid of the camera outline does not map to the centroid of the screen
// outline. So the centroid is taken on the screen and the camera pixel that maps closest to it is
// searched, starting from the camera centroid. If that fails, tu and tv stay at -1.
RefinedMarker refineMarker(const Marker &m)
{
    RefinedMarker r;
    if (!getContourCenter(m.contourPoints, r.cx, r.cy))
        return r; // a flat outline has no centre
    r.hasCentre = true;
    double scx, scy;
    if (getContourCenter(outlineOnScreen(m.contourPoints), scx, scy))
        searchNearestCameraPoint(scx, scy, r.cx, r.cy, r.tu, r.tv, r.d);
    return r;
}

} // namespace

void tweakMarkerCenter(const MarkerLists &lists, std::array<QPointF, 25> &out)
{
    qDebug() << "tweakMarkerCenter";
    const int count = std::min(CalibPointCount[0], kMaxCalibPoints);
    // Each detection is refined on its own; the results are collected in list order.
    std::vector<const Marker *> markers;
    // The pointers refer into the lists, which must not change until the refinement is done.
    for (int k = 0; k < count; ++k) {
        for (const Marker &m : lists[k])
            markers.push_back(&m);
    }
    // Sized in advance so that each thread writes only its own elements and needs no lock.
    std::vector<RefinedMarker> refined(markers.size());
    auto refineRange = [&](const cv::Range &range) {
        for (int i = range.start; i < range.end; ++i)
            refined[size_t(i)] = refineMarker(*markers[size_t(i)]);
    };
    const cv::Range all(0, static_cast<int>(markers.size()));
    if (parallelPasses())
        cv::parallel_for_(all, refineRange, all.end);
    else
        refineRange(all);

    // Walks through refined in the same nested order in which the markers were gathered. With two
    // detections for index 0 and three for index 4, entries 0 and 1 belong to the former and 2 to
    // 4 to the latter.
    size_t next = 0;
    for (int k = 0; k < count; ++k) {
        out[k] = QPointF(0, 0);
        if (lists[k].empty())
            continue;
        QList<QPointF> points;
        for (size_t m = 0; m < lists[k].size(); ++m) {
            // The step forward comes before the skip below; otherwise one flat outline would shift
            // all later results to the wrong marker.
            const RefinedMarker &r = refined[next++];
            if (!r.hasCentre)
                continue;
            qDebug() << "    ID:" << k << "Center:" << r.cx << r.cy << "TweakedCenter:" << r.tu << r.tv
                     << r.d;
            // A failed search falls back to the plain centroid, so the detection still counts in
            // the mean.
            if (r.tu < 0 || r.tv < 0)
                points.append(QPointF(r.cx, r.cy));
            else
                points.append(QPointF(r.tu, r.tv));
        }
        out[k] = robustMeanPoint(points);
        qDebug() << "ID:" << k << "TweakedCenter:" << out[k];
    }
}

} // namespace calib
