/*
 * Simulates a camera looking at the calibration screen and computes the exact answers to compare
 * with. A model is built from lens values and four corner pairs. Capture then draws the screen,
 * sends each camera sample through the model to find the screen pixel it sees, and adds blur,
 * ambient light and noise. The truth methods use the same model and mark positions, inverting the
 * model where a camera position is wanted. The ceiling and rear flags must act alike in the model,
 * the pattern ids, the drawn markers and the mirrored truth, so a change to one of these needs the
 * others checked.
 */
#include "SyntheticCamera.h"

#include "calibration/PatternGrid.h"
#include "foundation/SkyloUtils.h"

#include <opencv2/imgproc.hpp>

#include <QtGlobal>

#include <cmath>

namespace synthcam {

namespace {

// Centre of the correction, then the factors of r², r⁴ and r⁶.
struct Radial
{
    double cx, cy, k1, k2, k3;
};

// Close to, but not equal to, the lens start values the engine begins with.
Radial lensRadial(int lensCode, int acParameter)
{
    switch (lensCode) {
    case 1:
        return {686.0, 322.0, 3.0e-07, 2.6e-13, -1.0e-19};
    case 2:
    case 4:
        return {623.0, 334.0, 1.2e-08, 1.85e-12, -4.0e-19};
    case 3:
        if (acParameter >= 10)
            return {620.0, 348.0, 1.345e-06, -7.2e-13, 9.1e-18};
        return {615.0, 329.0, 1.37e-06, -1.9e-13, 9.9e-18};
    default:
        return {636.0, 362.0, 2.0e-08, 0.0, 0.0};
    }
}

// Scales the offset from the centre by a factor that depends on its length. With centre (636, 362)
// and only k1 = 2e-8, the point (1136, 362) has r2 = 250000 and f = 1.005, so it moves to x =
// 1138.5.
void undistort(const Model &m, double u, double v, double &uu, double &vv)
{
    const double du = u - m[8], dv = v - m[9];
    const double r2 = du * du + dv * dv;
    const double f = 1.0 + m[10] * r2 + m[11] * r2 * r2 + m[12] * r2 * r2 * r2;
    uu = m[8] + f * du;
    vv = m[9] + f * dv;
}

} // namespace

void modelCameraToScreen(const Model &m, double u, double v, double &x, double &y)
{
    double uu, vv;
    undistort(m, u, v, uu, vv);
    const double w = m[6] * uu + m[7] * vv + 1.0;
    x = (m[0] * uu + m[1] * vv + m[2]) / w;
    y = (m[3] * uu + m[4] * vv + m[5]) / w;
}

bool modelScreenToCamera(const Model &m, double x, double y, double &u, double &v)
{
    // Start: invert the projective part, then treat the corrected point as the camera point.
    const cv::Matx33d h(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], 1.0);
    // The result is homogeneous, so it must be divided by its third component.
    const cv::Vec3d p = h.inv() * cv::Vec3d(x, y, 1.0);
    u = p[0] / p[2];
    v = p[1] / p[2];
    // Pull the start towards the centre so that a strong correction does not overshoot.
    u = m[8] + (u - m[8]) * 0.7;
    v = m[9] + (v - m[9]) * 0.7;
    for (int i = 0; i < 100; ++i) {
        double fx, fy;
        modelCameraToScreen(m, u, v, fx, fy);
        const double ex = fx - x, ey = fy - y;
        if (std::fabs(ex) < 1e-10 && std::fabs(ey) < 1e-10)
            return true;
        const double e = 1e-4;
        double ax, ay, bx, by;
        modelCameraToScreen(m, u + e, v, ax, ay);
        modelCameraToScreen(m, u, v + e, bx, by);
        // Slopes by forward difference: j00 and j10 are the change of screen x and y per step in
        // u, j01 and j11 the same for v.
        const double j00 = (ax - fx) / e, j10 = (ay - fy) / e, j01 = (bx - fx) / e, j11 = (by - fy) / e;
        const double det = j00 * j11 - j01 * j10;
        // Without a slope to follow there is no next step; u and v keep the last estimate.
        if (det == 0.0)
            return false;
        // Solves the 2 x 2 system for the step by Cramer's rule. Both lines use the errors and
        // slopes taken before u changed.
        u -= (j11 * ex - j01 * ey) / det;
        v -= (-j10 * ex + j00 * ey) / det;
    }
    double fx, fy;
    modelCameraToScreen(m, u, v, fx, fy);
    // After 100 steps a looser limit decides, so an estimate that hovers just above 1e-10 still
    // counts as found.
    return std::hypot(fx - x, fy - y) < 1e-6;
}

namespace {
// Declared ahead so that the two public makers can share it; the unnamed namespace reopened below
// is the same one.
Model modelForCorners(int lensCode, int acParameter, int width, int height, bool ceiling, bool rear,
                      cv::Point2f shift);
}

Model makeModel(int lensCode, int acParameter, int width, int height, bool ceiling, bool rear)
{
    return modelForCorners(lensCode, acParameter, width, height, ceiling, rear, cv::Point2f(0, 0));
}

Model makeShiftedModel(int lensCode, int acParameter, int width, int height, double dx, double dy)
{
    return modelForCorners(lensCode, acParameter, width, height, false, false,
                           cv::Point2f(float(dx), float(dy)));
}

namespace {
Model modelForCorners(int lensCode, int acParameter, int width, int height, bool ceiling, bool rear,
                      cv::Point2f shift)
{
    const Radial r = lensRadial(lensCode, acParameter);
    Model m{};
    // The lens values go in first because undistort reads m[8] to m[12] from this half-filled
    // model in the corner loop.
    m[8] = r.cx;
    m[9] = r.cy;
    m[10] = r.k1;
    m[11] = r.k2;
    m[12] = r.k3;
    // Where the screen corners appear in the frame: a mild keystone, inside the frame even
    // after the lens bends the edges.
    const bool fisheye = lensCode == 3;
    static const cv::Point2f kFisheyeCorners[4] = {{250, 150}, {1030, 140}, {1050, 590}, {230, 580}};
    static const cv::Point2f kPlainCorners[4] = {{150, 95}, {1140, 80}, {1165, 640}, {125, 625}};
    const cv::Point2f *cameraCorners = fisheye ? kFisheyeCorners : kPlainCorners;
    cv::Point2f corrected[4];
    for (int i = 0; i < 4; ++i) {
        double uu, vv;
        // The shift is applied before the correction, so a moved view is bent according to its new
        // place in the frame.
        undistort(m, cameraCorners[i].x + shift.x, cameraCorners[i].y + shift.y, uu, vv);
        corrected[i] = cv::Point2f(static_cast<float>(uu), static_cast<float>(vv));
    }
    // Seen from behind the screen the view is mirrored, hung from the ceiling it is upside down.
    const bool flipX = rear != ceiling, flipY = ceiling;
    // At 1920 x 1080 the camera's top left corner sees (0, 0) by default, (1919, 0) with rear,
    // (1919, 1079) with ceiling and (0, 1079) with both.
    const float left = flipX ? float(width - 1) : 0.0f, right = flipX ? 0.0f : float(width - 1);
    const float top = flipY ? float(height - 1) : 0.0f, bottom = flipY ? 0.0f : float(height - 1);
    const cv::Point2f screenCorners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    const cv::Mat h = cv::getPerspectiveTransform(corrected, screenCorners);
    // The model has no ninth projective value: modelCameraToScreen adds a fixed 1.0, so the matrix
    // is scaled to make its last entry 1.
    const double s = h.at<double>(2, 2);
    for (int i = 0; i < 8; ++i)
        m[i] = h.at<double>(i / 3, i % 3) / s;
    return m;
}
} // namespace

SyntheticCamera::SyntheticCamera(const Settings &settings) : m_settings(settings)
{
}

std::array<float, 50> SyntheticCamera::windowPoints() const
{
    std::array<float, 50> points{};
    const int W = m_settings.windowWidth, H = m_settings.windowHeight;
    const double m = SkyloUtils::getCalibMargin(W, H, true);
    const double w = (W - 1) - 2 * m, h = (H - 1) - 2 * m;
    for (int row = 0; row < 4; ++row) {
        const int y = qRound(float(row * h / 3.0 + m));
        for (int column = 0; column < 5; ++column) {
            // Four columns sit at thirds of the inner width and an extra one is put in the middle.
            // Columns 0, 1, 3, 4 become thirds 0, 1, 2, 3, while column 2 is at W / 2, which is
            // 960 for a width of 1920.
            const int c = column < 2 ? column : column - 1;
            const int x = column == 2 ? W / 2 : qRound(float(c * w / 3.0 + m));
            points[2 * (row * 5 + column)] = float(x);
            points[2 * (row * 5 + column) + 1] = float(y);
        }
    }
    return points;
}

// Reorders the ids as the mounting flips the view. Mark 0 shows id 4 with rear, 19 with ceiling
// and 15 with both. Each mapping is a permutation of 0 to 19 and its own inverse.
int SyntheticCamera::patternId(int markIndex) const
{
    const int row = markIndex / 5, column = markIndex % 5;
    if (m_settings.ceiling && m_settings.rear)
        return (3 - row) * 5 + column;
    if (m_settings.ceiling)
        return (3 - row) * 5 + (4 - column);
    if (m_settings.rear)
        return row * 5 + (4 - column);
    return markIndex;
}

cv::Mat SyntheticCamera::renderScreen() const
{
    const int W = m_settings.windowWidth, H = m_settings.windowHeight;
    cv::Mat screen(H, W, CV_8UC1, cv::Scalar(255));
    int large = 0, small = 0;
    SkyloUtils::getMarkerSize(W, H, large, small);
    // Cell size rounded up so that six cells span at least 2 * large: large = 20 gives 7, a marker
    // 42 pixels wide.
    const int s = (2 * large + 5) / 6;
    const std::array<float, 50> points = windowPoints();
    for (int k = 0; k < 20; ++k) {
        const int x = qRound(points[2 * k]), y = qRound(points[2 * k + 1]);
        // Ids without a bitmap are drawn as a filled circle instead.
        const uint8_t *bitmap = calib::getMarkerBitmap(patternId(k));
        if (bitmap) {
            for (int i = 0; i < 6; ++i) {
                for (int j = 0; j < 6; ++j) {
                    // A rear view reverses handedness, and mirroring the cells cancels that. The
                    // camera sees the marker upright, or turned by half a turn when ceiling is
                    // set, but never as a mirror image.
                    const int mapColumn = m_settings.rear ? 5 - j : j;
                    if (bitmap[i * 6 + mapColumn])
                        cv::rectangle(screen, cv::Rect(x - 3 * s + j * s, y - 3 * s + i * s, s, s),
                                      cv::Scalar(0), cv::FILLED);
                }
            }
        } else {
            cv::circle(screen, cv::Point(x, y), large, cv::Scalar(0), cv::FILLED, cv::LINE_8);
        }
    }
    return screen;
}

Frames SyntheticCamera::capture() const
{
    const Settings &st = m_settings;
    const cv::Mat screen = renderScreen();
    cv::Mat lit(kFrameHeight, kFrameWidth, CV_32F), bright(kFrameHeight, kFrameWidth, CV_32F);
    // At least one sample, as the gain below divides by ss * ss.
    const int ss = std::max(1, st.supersample);
    // Squared distance from the frame centre to pixel (0, 0), where vignetting takes full effect:
    // the default settings give 200 * 0.7 = 140 there.
    const double maxR2 = 640.0 * 640.0 + 360.0 * 360.0;
    // Each row writes only its own pixels and draws no random numbers, so the split between
    // threads cannot change the image.
    cv::parallel_for_(cv::Range(0, kFrameHeight), [&](const cv::Range &rows) {
        for (int v = rows.start; v < rows.end; ++v) {
            float *pl = lit.ptr<float>(v);
            float *pb = bright.ptr<float>(v);
            for (int u = 0; u < kFrameWidth; ++u) {
                int inside = 0, light = 0;
                for (int i = 0; i < ss; ++i) {
                    for (int j = 0; j < ss; ++j) {
                        double x, y;
                        // Samples are spread evenly about the pixel centre, which lies at whole
                        // coordinates: ss = 3 gives offsets -1/3, 0 and 1/3.
                        modelCameraToScreen(st.model, u + (j + 0.5) / ss - 0.5, v + (i + 0.5) / ss - 0.5, x,
                                            y);
                        const double fx = std::floor(x + 0.5), fy = std::floor(y + 0.5);
                        // Tested while still double, because converting a value too large for int
                        // is undefined.
                        if (fx < 0 || fy < 0 || fx >= screen.cols || fy >= screen.rows)
                            continue;
                        // Counts the hits for the white frame, while light sums their grey for the
                        // pattern frame. At the centre, with 9 samples, 6 inside and 3 of those on
                        // white, the two get 133.3 and 66.7 of 200.
                        ++inside;
                        light += screen.at<uchar>(int(fy), int(fx));
                    }
                }
                const double r2 = (u - 640.0) * (u - 640.0) + (v - 360.0) * (v - 360.0);
                const double gain = st.projector * (1.0 - st.vignetting * r2 / maxR2) / (ss * ss);
                pl[u] = float(gain * inside);
                pb[u] = float(gain * light / 255.0);
            }
        }
    });
    // Blurring comes before the noise, which would otherwise be smoothed across neighbouring
    // pixels.
    if (st.blurSigma > 0) {
        cv::GaussianBlur(lit, lit, cv::Size(0, 0), st.blurSigma);
        cv::GaussianBlur(bright, bright, cv::Size(0, 0), st.blurSigma);
    }
    // One generator serves all three frames, so the noise depends on the order of the toFrame
    // calls as well as on the seed.
    cv::RNG rng(st.seed);
    auto toFrame = [&](const cv::Mat &light) {
        cv::Mat f(kFrameHeight, kFrameWidth, CV_32F, cv::Scalar(st.ambient));
        // The black frame passes an empty image and keeps only ambient light and noise.
        if (!light.empty())
            f += light;
        if (st.noiseSigma > 0) {
            cv::Mat noise(kFrameHeight, kFrameWidth, CV_32F);
            rng.fill(noise, cv::RNG::NORMAL, 0.0, st.noiseSigma);
            f += noise;
        }
        cv::Mat out;
        f.convertTo(out, CV_8U); // rounds and saturates
        return out;
    };
    Frames frames;
    frames.black = toFrame(cv::Mat());
    frames.white = toFrame(lit);
    frames.pattern = toFrame(bright);
    return frames;
}

cv::Point2d SyntheticCamera::drawnCentre(int markIndex) const
{
    const std::array<float, 50> points = windowPoints();
    // Screen pixel i is centred on i. A circle covers x - A .. x + A and is centred on its
    // target; the 6 marker cells cover x - 3s .. x + 3s - 1, centred half a pixel up and left.
    const double offset = calib::getMarkerBitmap(patternId(markIndex)) ? -0.5 : 0.0;
    // With s = 7 a marker aimed at x = 100 covers 79 to 120, so its centre is 99.5.
    return {points[2 * markIndex] + offset, points[2 * markIndex + 1] + offset};
}

std::array<cv::Point2d, 20> SyntheticCamera::truthCentres() const
{
    std::array<cv::Point2d, 20> centres{};
    for (int k = 0; k < 20; ++k) {
        const cv::Point2d c = drawnCentre(k);
        double u = -1, v = -1;
        modelScreenToCamera(m_settings.model, c.x, c.y, u, v);
        // Stored by pattern id, not mark index; as the ids are a permutation, every slot gets
        // filled.
        centres[patternId(k)] = cv::Point2d(u, v);
    }
    return centres;
}

std::array<cv::Point2d, 20> SyntheticCamera::truthScreenCentres() const
{
    std::array<cv::Point2d, 20> centres{};
    for (int k = 0; k < 20; ++k) {
        cv::Point2d c = drawnCentre(k);
        // With rear, mark 0 shows id 4, and mirroring its x moves it to where mark 4 stands in the
        // layout, so id and position agree again.
        mirrorLikeIds(c.x, c.y);
        centres[patternId(k)] = c;
    }
    return centres;
}

void SyntheticCamera::truthScreenPoint(double u, double v, double &x, double &y) const
{
    modelCameraToScreen(m_settings.model, u, v, x, y);
    // Must mirror exactly as truthScreenCentres does, or fit targets and expected results would be
    // in different coordinates.
    mirrorLikeIds(x, y);
}

void SyntheticCamera::mirrorLikeIds(double &x, double &y) const
{
    // Mirroring the layout maps mark positions onto each other, as the pattern ids do; window
    // pixel i and pixel W - 1 - i trade places.
    if (m_settings.rear != m_settings.ceiling)
        x = (m_settings.windowWidth - 1) - x;
    if (m_settings.ceiling)
        y = (m_settings.windowHeight - 1) - y;
}

bool SyntheticCamera::seesScreen(double u, double v) const
{
    double x, y;
    modelCameraToScreen(m_settings.model, u, v, x, y);
    // No mirroring is needed, since it maps the window onto itself. The limits are pixel centres,
    // so this is half a pixel stricter at each edge than the sampling in capture().
    return x >= 0 && y >= 0 && x <= m_settings.windowWidth - 1 && y <= m_settings.windowHeight - 1;
}

std::vector<uint8_t> SyntheticCamera::toBuffer(const cv::Mat &frame)
{
    std::vector<uint8_t> buffer(size_t(kFrameWidth) * kFrameHeight);
    // Copied row by row because a matrix may have padding between rows. The frame must be 8-bit
    // and at least 1280 x 720.
    for (int r = 0; r < kFrameHeight; ++r)
        std::copy(frame.ptr<uchar>(r), frame.ptr<uchar>(r) + kFrameWidth, buffer.begin() + r * kFrameWidth);
    return buffer;
}

} // namespace synthcam
