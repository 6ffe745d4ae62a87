#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <vector>

// A synthetic camera module: draws the automatic calibration screen as the calibration window
// lays it out and images it into 1280 x 720 camera frames through a known 13-parameter
// camera-to-screen model. It also knows the truth: where each pattern centre lies in the frame.
namespace synthcam {

constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 720;

// p0..p7, cx, cy, k1, k2, k3: radial correction about (cx, cy), then a projective map.
using Model = std::array<double, 13>;

void modelCameraToScreen(const Model &model, double u, double v, double &x, double &y);
// Inverts the model by Newton steps from a start near the answer; false when it does not converge.
bool modelScreenToCamera(const Model &model, double x, double y, double &u, double &v);

// A plausible module view of a width x height screen for a lens code (1 wide, 2 normal,
// 3 fisheye with firmware revision acParameter, anything else no lens): the screen fills most of
// the frame with some keystone, the distortion close to that lens's start values. A rear
// projection is seen mirrored, a ceiling mounting upside down.
Model makeModel(int lensCode, int acParameter, int width, int height, bool ceiling = false,
                bool rear = false);
// The same view moved across the frame by (dx, dy) camera pixels, for screens the frame edge cuts.
Model makeShiftedModel(int lensCode, int acParameter, int width, int height, double dx, double dy);

struct Settings
{
    int windowWidth = 1920;
    int windowHeight = 1080;
    bool ceiling = false;
    bool rear = false;
    Model model{};
    int supersample = 3;      // samples per camera pixel along each axis
    double blurSigma = 0.7;   // optical blur in camera pixels, 0 for none
    double vignetting = 0.3;  // light lost at the frame corners, 0 to 1
    double noiseSigma = 2.0;  // grey-level noise of every frame
    double ambient = 20.0;    // grey level without projector light
    double projector = 200.0; // grey level the projector adds at the frame centre
    uint64_t seed = 1;
};

struct Frames
{
    cv::Mat black;
    cv::Mat white;
    cv::Mat pattern;
};

class SyntheticCamera
{
public:
    explicit SyntheticCamera(const Settings &settings);

    const Settings &settings() const { return m_settings; }

    // The 20 mark positions in window pixels, mark index = row * 5 + column; entries 20 to 24 are 0.
    std::array<float, 50> windowPoints() const;
    // The pattern id that the mark at this index shows for the mounting flags.
    int patternId(int markIndex) const;

    // The pattern screen (white, black marks) at window resolution.
    cv::Mat renderScreen() const;
    // Black, white and pattern frames (8-bit, 1280 x 720).
    Frames capture() const;

    // Camera position of the centre of pattern id j (j = 0..19).
    std::array<cv::Point2d, 20> truthCentres() const;
    // Screen position of the centre of pattern id j as drawn, in the coordinates of
    // truthScreenPoint: the targets with which a fit reproduces the model exactly. They differ
    // from windowPoints() where the layout draws a mark off its target.
    std::array<cv::Point2d, 20> truthScreenCentres() const;
    // The screen point a correct fit gives for camera point (u, v): the model's point in the
    // window, mirrored the way the mounting flags permute the pattern ids.
    void truthScreenPoint(double u, double v, double &x, double &y) const;
    // True when camera point (u, v) sees the window.
    bool seesScreen(double u, double v) const;

    // A frame as the module sends it: 921600 bytes, rows in order.
    static std::vector<uint8_t> toBuffer(const cv::Mat &frame);

private:
    // Window position of the centre of the mark drawn at this mark index.
    cv::Point2d drawnCentre(int markIndex) const;
    void mirrorLikeIds(double &x, double &y) const;

    Settings m_settings;
};

} // namespace synthcam
