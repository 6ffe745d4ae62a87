/*
 * Loads the calibration settings once per row and compares one tweak offset with the value
 * expected for that lens, revision and pen. Each call overwrites the shared CalibInformation, so a
 * row must be checked before the next one is loaded.
 */
#include "calibration/CalibEngineState.h"
#include "calibration/PatternCenters.h"

#include <gtest/gtest.h>

using namespace calib;

namespace {

// The run's tweak offsets come from the table of its lens code, firmware revision and pen type.
TEST(TweakOffsets, ChosenByLensFirmwareAndPen)
{
    struct Row
    {
        int lens, acParameter, penType, k;
        float x, y;
    };
    // The last two rows use pen types 2 and -1, for which the offsets must be zero and the call
    // must still succeed.
    const Row rows[] = {
        {2, 10, 0, 0, -2.84f, -0.62f}, {4, 10, 1, 5, -3.0f, 0.14f},  {2, 10, 1, 19, 1.17f, -0.25f},
        {3, 10, 0, 0, -2.4f, -0.07f},  {3, 10, 1, 0, -2.4f, 0.3f},   {3, 9, 0, 19, 3.43f, 1.16f},
        {3, 9, 1, 10, -4.37f, 0.1f},   {1, 10, 0, 16, 0.03f, 2.16f}, {0, 9, 1, 12, -1.32f, 1.6f},
        {2, 10, 2, 0, 0.0f, 0.0f},     {3, 10, -1, 19, 0.0f, 0.0f},
    };
    setCalibPointCountForLens(2);
    // The point count passed below is 0, so this short array is enough.
    const float points[2] = {};
    for (const Row &r : rows) {
        ASSERT_TRUE(setCalibInformation(points, 0, 0, 0, 1920, 1080, r.lens, r.acParameter, r.penType));
        EXPECT_EQ(CalibInformation.ac_tweak_num, 20);
        EXPECT_EQ(CalibInformation.ac_tweak[r.k].x, r.x)
            << r.lens << " " << r.acParameter << " " << r.penType;
        EXPECT_EQ(CalibInformation.ac_tweak[r.k].y, r.y)
            << r.lens << " " << r.acParameter << " " << r.penType;
        EXPECT_EQ(CalibInformation.ac_tweak[20].x, 0.0f);
    }
}

} // namespace
