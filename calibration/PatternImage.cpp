/*
 * Prepares camera frames for the pattern search and reduces what is found to single points.
 * AC_MakePatternImage chains subtractImage and normalizeImage to express how much the pattern
 * darkens each pixel relative to the light available there. makeThresholdList picks grey levels
 * from the histogram of such an image, while getContourCenter and robustMeanPoint turn outlines
 * and point sets into centres. The frame functions check their input with isCameraImage and then
 * work on the top-left 1280 x 720 pixels.
 */
#include "PatternImage.h"

#include <opencv2/imgproc.hpp>

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <utility>

namespace calib {

namespace {
cv::Mat cameraRegion(const cv::Mat &image)
{
    return image(cv::Rect(0, 0, kImageWidth, kImageHeight));
}
} // namespace

bool isCameraImage(const cv::Mat &image)
{
    return image.type() == CV_8UC1 && image.cols >= kImageWidth && image.rows >= kImageHeight;
}

bool subtractImage(const cv::Mat &a, const cv::Mat &b, cv::Mat &out)
{
    if (!isCameraImage(a) || !isCameraImage(b))
        return false;
    out.create(kImageHeight, kImageWidth, CV_8UC1);
    for (int r = 0; r < kImageHeight; ++r) {
        const uchar *pa = a.ptr<uchar>(r);
        const uchar *pb = b.ptr<uchar>(r);
        uchar *po = out.ptr<uchar>(r);
        for (int c = 0; c < kImageWidth; ++c)
            po[c] = pa[c] > pb[c] ? static_cast<uchar>(pa[c] - pb[c]) : 0;
    }
    return true;
}

// Dividing by pd + 1 keeps equal inputs within a byte: 255 over 255 gives 65280 / 256 = 255, and
// 100 over 100 gives 253. A numerator above the denominator is capped at 255, and a zero
// denominator gives 0.
bool normalizeImage(const cv::Mat &num, const cv::Mat &den, cv::Mat &out)
{
    if (!isCameraImage(num) || !isCameraImage(den))
        return false;
    out.create(kImageHeight, kImageWidth, CV_8UC1);
    for (int r = 0; r < kImageHeight; ++r) {
        const uchar *pn = num.ptr<uchar>(r);
        const uchar *pd = den.ptr<uchar>(r);
        uchar *po = out.ptr<uchar>(r);
        for (int c = 0; c < kImageWidth; ++c)
            po[c] = pd[c] == 0 ? 0 : static_cast<uchar>(std::min(255, pn[c] * 256 / (pd[c] + 1)));
    }
    return true;
}

bool AC_MakePatternImage(const cv::Mat &black, const cv::Mat &white, const cv::Mat &pattern, cv::Mat &out)
{
    if (!isCameraImage(black) || !isCameraImage(white) || !isCameraImage(pattern)) {
        qDebug() << "AC_MakePatternImage(): image smaller than 1280 x 720 refused";
        return false;
    }
    if (!isCameraImage(out))
        out.create(kImageHeight, kImageWidth, CV_8UC1);
    // o shares its pixels with out. Its size and type already match, so the create call in
    // normalizeImage keeps that memory and the result lands in out. In a larger out the pixels
    // beyond the region stay unchanged.
    cv::Mat lit, darkening, o = cameraRegion(out);
    subtractImage(white, black, lit);
    subtractImage(white, pattern, darkening);
    normalizeImage(darkening, lit, o);
    // With black 20, white 120 and pattern 30, lit is 100 and darkening 90, which normalises to
    // 228 and inverts to 27, a dark mark. Where lit is 0 the result is 255.
    cv::bitwise_not(o, o);
    return true;
}

bool setPixel(cv::Mat &image, int row, int column, unsigned char value)
{
    if (image.type() != CV_8UC1 || row < 0 || column < 0 || row >= image.rows || column >= image.cols)
        return false;
    image.at<uchar>(row, column) = value;
    return true;
}

bool getContourCenter(const std::vector<cv::Point> &contour, double &x, double &y)
{
    if (contour.empty())
        return false;
    const cv::Moments m = cv::moments(contour, false);
    // A single point or a straight line encloses no area, and the divisions below would fail; x
    // and y keep their values.
    if (m.m00 == 0.0)
        return false;
    x = m.m10 / m.m00;
    y = m.m01 / m.m00;
    return true;
}

// Trims once, with limits taken from all points, outliers included. With nine or fewer points
// nothing is dropped, since no value can lie more than sqrt(n - 1), here at most 2.83, standard
// deviations from the mean.
QPointF robustMeanPoint(const QList<QPointF> &points)
{
    if (points.isEmpty())
        return QPointF(0, 0);
    const double count = points.size();
    double mx = 0, my = 0;
    for (const QPointF &p : points) {
        mx += p.x();
        my += p.y();
    }
    mx /= count;
    my /= count;
    double vx = 0, vy = 0;
    for (const QPointF &p : points) {
        vx += (p.x() - mx) * (p.x() - mx);
        vy += (p.y() - my) * (p.y() - my);
    }
    const double sx = std::sqrt(vx / count);
    const double sy = std::sqrt(vy / count);
    if (sx < 0.1 && sy < 0.1)
        return QPointF(mx, my);
    // The floor matters when one axis has no spread: the comparisons below are strict, so a band
    // of zero width would reject every point.
    const double bx = 3.0 * std::max(sx, 0.01);
    const double by = 3.0 * std::max(sy, 0.01);
    double kx = 0, ky = 0;
    int kept = 0;
    for (const QPointF &p : points) {
        if (mx - bx < p.x() && p.x() < mx + bx && my - by < p.y() && p.y() < my + by) {
            kx += p.x();
            ky += p.y();
            ++kept;
        }
    }
    if (kept == 0)
        return QPointF(0, 0);
    return QPointF(kx / kept, ky / kept);
}

void makeThresholdList(const cv::Mat &image, std::vector<int> &list)
{
    list.clear();
    if (!isCameraImage(image))
        return;
    const cv::Mat region = cameraRegion(image);
    cv::Mat hist;
    // 255 bins over 0 to 255 make bin i grey level i; the upper bound is exclusive, so level 255
    // is not counted.
    const int histSize = 255;
    const float range[] = {0.0f, 255.0f};
    const float *ranges[] = {range};
    const int channel = 0;
    cv::calcHist(&region, 1, &channel, cv::Mat(), hist, 1, &histSize, ranges, true, false);
    const float minCount = static_cast<float>(kImageWidth / 10);
    for (int i = 1; i <= 254; ++i) {
        if (hist.at<float>(i) > minCount)
            list.push_back(i);
    }
    // A list of up to 20 levels is returned in ascending order. A longer one is thinned below and
    // comes back with the most frequent level first.
    if (list.size() <= 20)
        return;

    std::vector<std::pair<int, int>> sorted; // (intensity, count)
    for (int i = 1; i <= 254; ++i)
        sorted.emplace_back(i, static_cast<int>(hist.at<float>(i)));
    // Exchange sort by count, descending; equal counts keep this order.
    for (size_t p = 0; p + 1 < sorted.size(); ++p) {
        for (size_t q = p + 1; q < sorted.size(); ++q) {
            if (sorted[p].second < sorted[q].second)
                std::swap(sorted[p], sorted[q]);
        }
    }
    // Halfway between the 20th and 21st highest counts, for example 800 for 900 and 700. The
    // levels from the first to the last one reaching t stay in the list, including less frequent
    // ones between them.
    const int t = (sorted[19].second + sorted[20].second) / 2;
    qDebug() << "top 20 threshold =" << sorted[19].second << sorted[20].second << t;

    int first = -1, last = -1;
    for (int i = 1; i <= 254; ++i) {
        if (static_cast<int>(hist.at<float>(i)) >= t) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    list.erase(std::remove_if(list.begin(), list.end(), [&](int v) { return v < first || v > last; }),
               list.end());
    qDebug() << "after step 1:" << list.size();
    for (int v : list)
        qDebug() << v;

    // Levels are taken greedily by falling count, each at least 5 from those already taken. With
    // the order 100, 103, 95, level 100 is taken, 103 dropped and 95 taken.
    std::vector<int> chosen;
    for (const auto &entry : sorted) {
        if (std::find(list.begin(), list.end(), entry.first) == list.end())
            continue;
        const bool farEnough =
            std::all_of(chosen.begin(), chosen.end(), [&](int c) { return std::abs(c - entry.first) >= 5; });
        if (farEnough)
            chosen.push_back(entry.first);
    }
    list = chosen;
    qDebug() << "after step 2:" << list.size();
    for (int v : list)
        qDebug() << v;
}

} // namespace calib
