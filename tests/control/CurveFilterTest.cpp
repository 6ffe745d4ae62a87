/*
 * Checks the smoothing of one contact's positions. Samples go in through addPoint, and evaluate
 * returns a weighted sum over the stored history, which the first sample fills completely; reset()
 * makes the next sample count as the first again. The filter keeps state between calls, so every
 * test builds its own.
 */
#include "control/CurveFilter.h"

#include <gtest/gtest.h>

#include <vector>

TEST(CurveFilterTest, SmoothsTowardsTheNewestSamples)
{
    // (0, 0) followed by (100, 0) gives 100 * 0.8^9 = 13.4, cut to 13, as the older places still
    // hold 0.
    struct Case
    {
        std::vector<QPoint> samples;
        QPoint result;
    } cases[] = {
        {{QPoint(100, 0)}, QPoint(100, 0)},
        {{QPoint(1000, 0)}, QPoint(999, 0)}, // the float-weighted sum is truncated
        {{QPoint(0, 0), QPoint(100, 0)}, QPoint(13, 0)},
        {{QPoint(0, 0), QPoint(0, 1000000)}, QPoint(0, 134217)}, // newest weight 0.8^9
    };
    for (const Case &c : cases) {
        CurveFilter filter;
        for (const QPoint &p : c.samples)
            filter.addPoint(p.x(), p.y(), true);
        EXPECT_EQ(filter.evaluate(0.8f), c.result) << c.samples.back().x() << "," << c.samples.back().y();
    }
}

TEST(CurveFilterTest, ResetRefillsTheHistory)
{
    CurveFilter filter;
    filter.addPoint(0, 0, true);
    filter.addPoint(500, 0, true);
    filter.reset();
    EXPECT_TRUE(filter.addPoint(100, 0, true));
    EXPECT_EQ(filter.evaluate(0.8f), QPoint(100, 0));
}

TEST(CurveFilterTest, HistoryOfResultsFeedsBackWithoutPlainHistory)
{
    CurveFilter plain, fed;
    for (CurveFilter *f : {&plain, &fed}) {
        f->addPoint(0, 0, true);
        f->addPoint(1000, 0, true);
        f->evaluate(0.8f);
    }
    plain.addPoint(2000, 0, true);
    // The output for 0 and 1000 was 134, so this filter now holds 134 where the plain one holds
    // 1000, and its next result stays lower.
    fed.addPoint(2000, 0, false); // the old newest point is replaced by the last output
    EXPECT_GT(plain.evaluate(0.8f).x(), fed.evaluate(0.8f).x());
}

TEST(CurveFilterTest, AContactThatStopsReachesItsPosition)
{
    CurveFilter filter;
    filter.addPoint(0, 0, true);
    EXPECT_TRUE(filter.addPoint(1000, 500, true));
    int last = filter.evaluate(0.8f).x();
    EXPECT_FALSE(filter.addPoint(1000, 500, true)) << "a repeated sample is no movement";
    // Ten more repeats are enough for the old position to leave the history.
    for (int frame = 0; frame < 10; ++frame) {
        const QPoint p = filter.evaluate(0.8f);
        EXPECT_GE(p.x(), last);
        last = p.x();
        filter.addPoint(1000, 500, true);
    }
    EXPECT_EQ(filter.evaluate(0.8f), QPoint(1000, 500));
}
