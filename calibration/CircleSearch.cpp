#include "CircleSearch.h"

#include "calibration/CalibEngineState.h"
#include "calibration/MarkerHomography.h"
#include "calibration/PatternGrid.h"
#include "calibration/PatternImage.h"
#include "calibration/ThresholdPasses.h"
#include "foundation/SkyloUtils.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/imgproc/imgproc_c.h>

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace calib {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kMatchHalfSize = 50.0;

int diameterForWindow(int width, int height)
{
    int large = 0, small = 0;
    SkyloUtils::getMarkerSize(width, height, large, small);
    return 2 * large + 1;
}
} // namespace

CircleLimits circleLimitsForWindow(int width, int height)
{
    const double rho = diameterForWindow(width, height) * 0.5;
    return {2 * rho * 0.95, 2 * rho * 1.15, kPi * rho * rho * 0.9, kPi * rho * rho * 1.1};
}

namespace {

// Raster position of a pixel: borders are found, and listed, in the order of their start pixels.
int64_t rasterIndex(const cv::Point &p)
{
    return int64_t(p.y) * kImageWidth + p.x;
}

// The start pixel of the outer border of the light component that holds this pixel: the
// component's first pixel in raster order. Components already filled are looked up in the mask.
class ComponentStarts
{
public:
    explicit ComponentStarts(const cv::Mat &binary) : m_binary(binary) {}

    cv::Point startOf(const cv::Point &p)
    {
        if (m_mask.empty())
            m_mask = cv::Mat::zeros(m_binary.rows + 2, m_binary.cols + 2, CV_8UC1);
        const uchar label = m_mask.at<uchar>(p.y + 1, p.x + 1);
        if (label != 0)
            return m_starts[label - 1];
        if (m_starts.size() >= 255) {
            // More components than one mask can label: start a fresh mask.
            m_mask.setTo(0);
            m_starts.clear();
        }
        const int newLabel = int(m_starts.size()) + 1;
        cv::Rect box;
        cv::Mat work = m_binary; // not written: the fill marks the mask only
        cv::floodFill(work, m_mask, p, cv::Scalar(), &box, cv::Scalar(), cv::Scalar(),
                      8 | cv::FLOODFILL_MASK_ONLY | cv::FLOODFILL_FIXED_RANGE | (newLabel << 8));
        const uchar *row = m_mask.ptr<uchar>(box.y + 1);
        cv::Point start = p;
        for (int x = box.x; x < box.x + box.width; ++x) {
            if (row[x + 1] == newLabel) {
                start = cv::Point(x, box.y);
                break;
            }
        }
        m_starts.push_back(start);
        return start;
    }

private:
    cv::Mat m_binary;
    cv::Mat m_mask;
    std::vector<cv::Point> m_starts;
};

} // namespace

std::vector<CameraContour> findCameraContours(const cv::Mat &image, int threshold)
{
    std::vector<CameraContour> result;
    if (!isCameraImage(image))
        return result;
    // A flat list finds the same borders as a two-level hierarchy at a fraction of the cost,
    // which tens of thousands of noise specks make large. The steps of cv::findContours (the
    // binary image in a one-pixel dark frame, the same tracing) without its copy of every speck
    // into a vector of its own: each contour's bounding rectangle comes with the tracing.
    cv::Mat framed(kImageHeight + 2, kImageWidth + 2, CV_8UC1, cv::Scalar(0));
    cv::Mat binary = framed(cv::Rect(1, 1, kImageWidth, kImageHeight));
    cv::threshold(image(cv::Rect(0, 0, kImageWidth, kImageHeight)), binary, threshold, 255,
                  cv::THRESH_BINARY);
    CvMat traced = cvMat(framed);
    std::unique_ptr<CvMemStorage, void (*)(CvMemStorage *)> storage(
        cvCreateMemStorage(0), [](CvMemStorage *s) { cvReleaseMemStorage(&s); });
    CvSeq *first = nullptr;
    cvFindContours(&traced, storage.get(), &first, sizeof(CvContour), CV_RETR_LIST, CV_CHAIN_APPROX_SIMPLE,
                   cvPoint(-1, -1));
    for (CvSeq *seq = first; seq; seq = seq->h_next) {
        const CvRect box = reinterpret_cast<const CvContour *>(seq)->rect;
        if (box.width < 24 || box.width > 160 || box.height < 24 || box.height > 160)
            continue;
        std::vector<cv::Point> contour(size_t(seq->total));
        cvCvtSeqToArray(seq, contour.data(), CV_WHOLE_SEQ);
        const double signedArea = cv::contourArea(contour, true);
        const double area = std::fabs(signedArea);
        if (area < 200 || area > 20000)
            continue;
        CameraContour c;
        if (!getContourCenter(contour, c.cx, c.cy))
            continue;
        // Holes are traced clockwise on the image (positive area with y pointing down).
        c.hole = signedArea > 0;
        c.points = std::move(contour);
        result.push_back(std::move(c));
    }
    return result;
}

void sortLikeTwoLevelHierarchy(const cv::Mat &image, int threshold,
                               std::vector<const CameraContour *> &contours)
{
    if (contours.size() < 2 || !isCameraImage(image))
        return;
    // The flat list holds the borders by start pixel, latest first; the two-level hierarchy
    // lists each outer border (latest first) followed by its holes (latest first). An outer
    // border starts at its own first point, a hole's group at the outer border of its light
    // component.
    cv::Mat binary;
    cv::threshold(image(cv::Rect(0, 0, kImageWidth, kImageHeight)), binary, threshold, 255,
                  cv::THRESH_BINARY);
    ComponentStarts starts(binary);
    struct Key
    {
        int64_t group;
        size_t listed;
        const CameraContour *contour;
    };
    std::vector<Key> keys;
    for (size_t i = 0; i < contours.size(); ++i) {
        const CameraContour *c = contours[i];
        const cv::Point first = c->points.front();
        keys.push_back({rasterIndex(c->hole ? starts.startOf(first) : first), i, c});
    }
    std::sort(keys.begin(), keys.end(), [](const Key &x, const Key &y) {
        if (x.group != y.group)
            return x.group > y.group;
        if (x.contour->hole != y.contour->hole)
            return !x.contour->hole;
        return x.listed < y.listed;
    });
    for (size_t i = 0; i < keys.size(); ++i)
        contours[i] = keys[i].contour;
}

void recogCircularPattern(const cv::Mat &image, int threshold, PointLists &candidates, PointLists &shifts,
                          const CameraContourSet *found)
{
    qDebug() << "recogCircularPattern: thr =" << threshold;
    if (!isCameraImage(image))
        return;
    const int width = CalibInformation.ac_window_width;
    const int height = CalibInformation.ac_window_height;
    qDebug() << "diameterNormal =" << diameterForWindow(width, height);
    // The limits follow the window of this run, so a later run on another display still fits.
    const CircleLimits limits = circleLimitsForWindow(width, height);

    const bool useFound = found && found->ready && found->threshold == threshold;
    std::vector<CameraContour> own;
    if (!useFound)
        own = findCameraContours(image, threshold);
    const std::vector<CameraContour> &contours = useFound ? found->contours : own;

    struct Match
    {
        int j;
        QPointF candidate, shift;
    };
    std::vector<Match> matches;
    std::vector<const CameraContour *> matched;
    bool shared = false; // some target matched more than once in this pass
    const int count = std::min(CalibPointCount[0], kMaxCalibPoints);
    for (const CameraContour &contour : contours) {
        const double cx = contour.cx, cy = contour.cy;
        double sx, sy;
        cameraToScreenByMarkers(cx, cy, sx, sy);

        const std::vector<cv::Point> outline = outlineOnScreen(contour.points);
        if (outline.empty())
            continue;
        const cv::Rect sbox = cv::boundingRect(outline);
        const double sarea = cv::contourArea(outline);
        if (sbox.width < limits.minSide || sbox.width > limits.maxSide || sbox.height < limits.minSide ||
            sbox.height > limits.maxSide || sarea < limits.minArea || sarea > limits.maxArea)
            continue;

        int j = -1;
        for (int k = 0; k < count; ++k) {
            if (isMarkerIndex(k))
                continue;
            const DoublePair &t = CalibInformation.ac_window_points[k];
            if (t.x - kMatchHalfSize < sx && sx < t.x + kMatchHalfSize && t.y - kMatchHalfSize < sy &&
                sy < t.y + kMatchHalfSize) {
                j = k;
                break;
            }
        }
        if (j < 0)
            continue;
        double scx, scy;
        if (!getContourCenter(outline, scx, scy))
            continue;
        double tu, tv, d;
        searchNearestCameraPoint(scx, scy, cx, cy, tu, tv, d);
        if (tu < 0 || tv < 0)
            continue; // a failed refinement is no measurement of this circle
        for (const Match &m : matches)
            shared = shared || m.j == j;
        matches.push_back({j, QPointF(tu, tv), QPointF(tu - cx, tv - cy)});
        matched.push_back(&contour);
    }
    // A target's candidates are averaged in the order of the two-level hierarchy; only when
    // one target matched several contours does that order differ from the flat list's.
    std::vector<size_t> order(matches.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (shared) {
        std::vector<const CameraContour *> sorted = matched;
        sortLikeTwoLevelHierarchy(image, threshold, sorted);
        for (size_t i = 0; i < sorted.size(); ++i)
            order[i] = size_t(std::find(matched.begin(), matched.end(), sorted[i]) - matched.begin());
    }
    for (size_t i : order) {
        candidates[matches[i].j].append(matches[i].candidate);
        shifts[matches[i].j].append(matches[i].shift);
    }
}

void findCircleCenters(const cv::Mat &image, std::array<QPointF, 25> &centers,
                       std::array<QPointF, 25> &shifts, const std::vector<int> *thresholdList,
                       const CameraContourSets *found, const JobList *alongside)
{
    std::vector<int> ownList;
    if (!thresholdList)
        makeThresholdList(image, ownList);
    const std::vector<int> &thresholds = thresholdList ? *thresholdList : ownList;
    std::vector<PointLists> passCandidates(thresholds.size()), passShifts(thresholds.size());
    auto foundFor = [&](int i) -> const CameraContourSet * {
        return found && size_t(i) < found->size() ? &(*found)[size_t(i)] : nullptr;
    };
    PassJobs jobs;
    jobs.count = static_cast<int>(thresholds.size());
    jobs.pass = [&](int i) {
        recogCircularPattern(image, thresholds[size_t(i)], passCandidates[size_t(i)], passShifts[size_t(i)],
                             foundFor(i));
    };
    // Contours found ahead were part of their pass's work.
    for (int i = 0; i < jobs.count; ++i) {
        const CameraContourSet *set = foundFor(i);
        jobs.spentAhead.push_back(set && set->ready && set->threshold == thresholds[size_t(i)] ? set->costMs
                                                                                               : 0);
    }
    if (alongside)
        jobs.outside = *alongside;
    const int done = runThresholdPasses(jobs);
    PointLists candidates, shiftLists;
    for (int i = 0; i < done; ++i) {
        for (int k = 0; k < kMaxCalibPoints; ++k) {
            candidates[k].append(passCandidates[i][k]);
            shiftLists[k].append(passShifts[i][k]);
        }
    }
    const int count = std::min(CalibPointCount[0], kMaxCalibPoints);
    for (int k = 0; k < count; ++k) {
        centers[k] = QPointF(0, 0);
        if (candidates[k].isEmpty())
            continue;
        centers[k] = robustMeanPoint(candidates[k]);
        qDebug() << "ID:" << k << "Center:" << centers[k];
        shifts[k] = robustMeanPoint(shiftLists[k]);
    }
}

} // namespace calib
