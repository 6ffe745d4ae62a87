/*
 * Finds fiducial markers in the camera image and reduces their detections to one centre per grid
 * index. findMarkerCenters runs detectMarkers on the unbinarised image and once per threshold,
 * possibly on several threads, and merges the results only after the passes have ended. Each
 * detection gets an outline from traceOutline, whose centroid is one sample for the robust mean of
 * its marker. The detections themselves are handed back in the lists, so that they can be refined
 * once a homography is known.
 */
#include "MarkerDetection.h"

#include "calibration/CalibEngineState.h"
#include "calibration/PatternGrid.h"
#include "calibration/PatternImage.h"
#include "calibration/ThresholdPasses.h"

#include <opencv2/aruco.hpp>
#include <opencv2/imgproc.hpp>

#include <QDebug>

namespace calib {

namespace {

// Equal minimum and maximum window sizes give a single thresholding round per image. The
// approximation rate is relative to contour length: a contour of 200 points is simplified to a
// polygon with a tolerance of 10 pixels.
cv::Ptr<cv::aruco::DetectorParameters> detectorParameters()
{
    cv::Ptr<cv::aruco::DetectorParameters> p = cv::aruco::DetectorParameters::create();
    // One adaptive-threshold window, no error correction: the classic tag detector's settings.
    p->adaptiveThreshWinSizeMin = 11;
    p->adaptiveThreshWinSizeMax = 11;
    p->adaptiveThreshConstant = 7;
    p->polygonalApproxAccuracyRate = 0.05;
    p->errorCorrectionRate = 0;
    return p;
}

// The detector reports corners only; the marker's outline is traced again around its quad,
// on the binarised working image or, for the unbinarised pass, split at the local Otsu level.
std::vector<cv::Point> traceOutline(const cv::Mat &work, bool binary, const std::vector<cv::Point2f> &corners)
{
    // The rounded corners are the fallback whenever tracing gives no believable outline, so a
    // detection is never lost here.
    std::vector<cv::Point> quad;
    for (const cv::Point2f &c : corners)
        quad.emplace_back(cvRound(c.x), cvRound(c.y));
    cv::Rect box = cv::boundingRect(corners);
    const int pad = 4;
    // The margin keeps the marker's dark border off the edge of the crop; the intersection keeps
    // the crop inside the image.
    box = cv::Rect(box.x - pad, box.y - pad, box.width + 2 * pad, box.height + 2 * pad) &
          cv::Rect(0, 0, work.cols, work.rows);
    if (box.width < 3 || box.height < 3)
        return quad;
    // Inverted, because findContours traces non-zero pixels and the marker's border is dark.
    cv::Mat dark;
    if (binary)
        cv::threshold(work(box), dark, 127, 255, cv::THRESH_BINARY_INV);
    else
        cv::threshold(work(box), dark, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);

    std::vector<std::vector<cv::Point>> contours;
    // Only outer borders are wanted, so the light cells within the marker produce no contours. The
    // offset puts the points back into coordinates of the whole image, which the centre test below
    // relies on.
    cv::findContours(dark, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, box.tl());
    cv::Point2f centre(0, 0);
    for (const cv::Point2f &c : corners)
        centre += c * 0.25f;
    // Reference for the plausibility test: with a quad of 1000 square pixels, a traced area below
    // 600 or above 1600 is refused and the quad is used.
    const double quadArea = cv::contourArea(corners);
    const std::vector<cv::Point> *best = nullptr;
    double bestArea = 0;
    for (const auto &c : contours) {
        const double area = cv::contourArea(c);
        // The largest contour around the centre wins, which passes over specks and neighbouring
        // shapes caught in the crop.
        if (area > bestArea && cv::pointPolygonTest(c, centre, false) >= 0) {
            best = &c;
            bestArea = area;
        }
    }
    // An outline merged with its surroundings is no outline of this marker.
    if (!best || bestArea > 1.6 * quadArea || bestArea < 0.6 * quadArea)
        return quad;
    return *best;
}

} // namespace

const cv::Ptr<cv::aruco::Dictionary> &markerDictionary()
{
    static const cv::Ptr<cv::aruco::Dictionary> dictionary =
        cv::aruco::getPredefinedDictionary(cv::aruco::DICT_APRILTAG_16h5);
    return dictionary;
}

// All callers share this one object, including passes running at the same time, so a setting
// changed through it would affect every later detection.
const cv::Ptr<cv::aruco::DetectorParameters> &markerDetectorParameters()
{
    static const cv::Ptr<cv::aruco::DetectorParameters> parameters = detectorParameters();
    return parameters;
}

void detectMarkers(const cv::Mat &image, int threshold, std::vector<Marker> &markers)
{
    markers.clear();
    if (!isCameraImage(image))
        return;
    // A view without a copy; in the unbinarised pass the detector reads the caller's pixels
    // directly.
    const cv::Mat region = image(cv::Rect(0, 0, kImageWidth, kImageHeight));
    cv::Mat work;
    if (threshold == -1) {
        work = region;
    } else {
        cv::threshold(region, work, threshold, 255, cv::THRESH_BINARY);
        // An entirely black image cannot show a marker, so the costly detection is skipped.
        if (cv::countNonZero(work) == 0)
            return;
    }
    std::vector<std::vector<cv::Point2f>> corners, rejected;
    std::vector<int> ids;
    cv::aruco::detectMarkers(work, markerDictionary(), corners, ids, markerDetectorParameters(), rejected);
    for (size_t i = 0; i < ids.size(); ++i) {
        Marker m;
        m.id = ids[i];
        m.corners = corners[i];
        m.contourPoints = traceOutline(work, threshold != -1, corners[i]);
        markers.push_back(std::move(m));
    }
}

// The lists are appended to and never cleared here, so entries from an earlier call would be
// averaged in again.
void findMarkerCenters(const cv::Mat &image, std::array<QPointF, 25> &centers, MarkerLists &lists,
                       const std::vector<int> *thresholdList, const JobList *ahead)
{
    auto append = [&lists](const std::vector<Marker> &found) {
        for (const Marker &m : found) {
            // The id becomes an array index, so ids that are no marker position of the grid are
            // dropped first.
            if (isMarkerIndex(m.id))
                lists[m.id].push_back(m);
        }
    };
    std::vector<int> ownList;
    if (!thresholdList)
        makeThresholdList(image, ownList);
    const std::vector<int> &thresholds = thresholdList ? *thresholdList : ownList;

    // The unbinarised pass comes first and lies outside the time limit; it shares the threads
    // of the threshold passes.
    std::vector<Marker> unbinarised;
    // One slot per pass lets the passes write without locking, and merging by index makes the
    // order independent of thread timing.
    std::vector<std::vector<Marker>> passes(thresholds.size());
    PassJobs jobs;
    jobs.count = static_cast<int>(thresholds.size());
    jobs.pass = [&](int i) { detectMarkers(image, thresholds[size_t(i)], passes[size_t(i)]); };
    jobs.outside = {1, [&](int) { detectMarkers(image, -1, unbinarised); }};
    if (ahead)
        jobs.ahead = *ahead;
    // Only the first done passes are merged; slots after them are ignored.
    const int done = runThresholdPasses(jobs);
    append(unbinarised);
    for (int i = 0; i < done; ++i)
        append(passes[size_t(i)]);

    const int count = std::min(CalibPointCount[0], kMaxCalibPoints);
    for (int k = 0; k < count; ++k) {
        // (0, 0) stands for a marker that was not found, and calcProjection skips such entries.
        centers[k] = QPointF(0, 0);
        if (lists[k].empty())
            continue;
        QList<QPointF> points;
        for (const Marker &m : lists[k]) {
            double x, y;
            if (!getContourCenter(m.contourPoints, x, y))
                continue; // a flat outline has no centre
            qDebug() << "    ID:" << k << "Center:" << x << y;
            points.append(QPointF(x, y));
        }
        centers[k] = robustMeanPoint(points);
        qDebug() << "ID:" << k << "Center:" << centers[k].x() << centers[k].y();
    }
}

} // namespace calib
