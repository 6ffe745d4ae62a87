#pragma once

#include "calibration/MarkerDetection.h"
#include "platform/Service.h"

#include <QPointF>

#include <opencv2/core.hpp>

#include <array>

namespace calib {

// Homography from radially corrected camera points to screen points (direct linear
// transformation over up to 9 point pairs).
class Calibration
{
public:
    Calibration();

    void CalibrationMain();
    void buildDltMatrix();
    void takeHomography();
    void getHomography(double *out) const;
    void CalcNewPoint(double u, double v, double &x, double &y) const;

    float screen[9][2];
    float camera[9][2];
    int n;
    double h[9];

private:
    cv::Mat m_matA;
    cv::Mat m_matAtA;
    cv::Mat m_matEigenValues;
    cv::Mat m_matEigenVectors;
};

// The homography in use during a pattern search; null otherwise.
Calibration *currentCalibration();

// Makes a homography current for the lifetime of this guard; what was current before is back
// afterwards (see platform/Service.h).
class CurrentCalibration : public platform::ServiceInstall<Calibration>
{
public:
    explicit CurrentCalibration(Calibration *calibration);
};

// Fits the homography of the current Calibration from the found marker centres. False with
// fewer than 4 markers or a degenerate homography; out is then unchanged.
bool calcProjection(const cv::Mat &image, const std::array<QPointF, 25> &centers, double *out);

// Camera point -> screen through the current model's radial correction and the homography.
void cameraToScreenByMarkers(double u, double v, double &x, double &y);

// The camera point within +-10 pixels of the start, on a 0.2-pixel grid, that maps nearest to
// the screen point; (-1, -1) when none compares.
void searchNearestCameraPoint(double x, double y, double uStart, double vStart, double &u, double &v,
                              double &distance);

// Marker centres refined so that they are the camera images of the marks' screen centres.
void tweakMarkerCenter(const MarkerLists &lists, std::array<QPointF, 25> &out);

// Maps a camera outline to the screen, rounded to whole screen pixels.
std::vector<cv::Point> outlineOnScreen(const std::vector<cv::Point> &contour);

} // namespace calib
