#pragma once

#include "calibration/ThresholdPasses.h"

#include <QPointF>

#include <opencv2/aruco.hpp>
#include <opencv2/core.hpp>

#include <array>
#include <vector>

namespace calib {

// One detection of a fiducial marker: its id, its four corners as the detector reports them
// and its outer outline in camera pixels.
struct Marker
{
    int id = -1;
    std::vector<cv::Point2f> corners;
    std::vector<cv::Point> contourPoints;
};

// Every detection per grid index (only the marker indices receive entries).
using MarkerLists = std::array<std::vector<Marker>, 25>;

// The detector's dictionary and settings (the benchmark times a plain detection with them).
const cv::Ptr<cv::aruco::Dictionary> &markerDictionary();
const cv::Ptr<cv::aruco::DetectorParameters> &markerDetectorParameters();

// Detects AprilTag 16h5 markers; threshold -1 works on the image as it is, otherwise on the
// image binarised at that value.
void detectMarkers(const cv::Mat &image, int threshold, std::vector<Marker> &markers);

// Marker centres over the unbinarised image and every threshold of the list; a marker seen in
// several passes contributes one centroid per pass.
// A given threshold list is used as it is; work done ahead for a later search may share the
// threads of the passes.
void findMarkerCenters(const cv::Mat &image, std::array<QPointF, 25> &centers, MarkerLists &lists,
                       const std::vector<int> *thresholdList = nullptr, const JobList *ahead = nullptr);

} // namespace calib
