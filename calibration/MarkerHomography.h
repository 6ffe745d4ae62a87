#pragma once

#include "calibration/MarkerDetection.h"
#include "platform/Service.h"

#include <QPointF>

#include <opencv2/core.hpp>

#include <array>
#include <cfloat>
#include <cmath>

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
    // Inline: the centre refinement evaluates it some ten thousand times per search.
    void CalcNewPoint(double u, double v, double &x, double &y) const
    {
        const double w = h[6] * u + h[7] * v + h[8];
        if (std::fabs(w) < DBL_EPSILON)
            logTinyScale(u, v, w);
        x = (h[0] * u + h[1] * v + h[2]) / w;
        y = (h[3] * u + h[4] * v + h[5]) / w;
    }

    float screen[9][2];
    float camera[9][2];
    int n;
    double h[9];

private:
    static void logTinyScale(double u, double v, double w);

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

// The same refinement as one job per detection, so that it can share threads with other work:
// refine(i) for every i below count() (in any order, on any thread), then collect.
class MarkerRefinement
{
public:
    explicit MarkerRefinement(const MarkerLists &lists);
    int count() const { return static_cast<int>(m_markers.size()); }
    void refine(int i);
    void collect(std::array<QPointF, 25> &out) const;

private:
    struct Refined
    {
        bool hasCentre = false;
        double cx = 0, cy = 0, tu = -1, tv = -1, d = 0;
    };
    const MarkerLists &m_lists;
    std::vector<const Marker *> m_markers;
    std::vector<Refined> m_refined;
};

// Maps a camera outline to the screen, rounded to whole screen pixels.
std::vector<cv::Point> outlineOnScreen(const std::vector<cv::Point> &contour);

} // namespace calib
