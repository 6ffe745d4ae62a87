/*
 * Holds fixed x and y offsets for the 20 pattern points and selects one set by lens code,
 * acParameter and pen type. The numbers are written as separate x and y lists, which fill pairs up
 * into the tables on first use. tweakTable then only hands out pointers into that one shared,
 * constant object.
 */
#include "TweakTables.h"

namespace calib {

namespace {

// Row k belongs to pattern point k; column 0 is the x offset and column 1 the y offset.
struct Tables
{
    float normalPen0[20][2], normalPen1[20][2];
    float fishNewPen0[20][2], fishNewPen1[20][2];
    float fishOldPen0[20][2], fishOldPen1[20][2];
    float otherPen0[20][2], otherPen1[20][2];
};

void fill(float (&t)[20][2], const float (&x)[20], const float (&y)[20])
{
    for (int k = 0; k < 20; ++k) {
        t[k][0] = x[k];
        t[k][1] = y[k];
    }
}

const Tables &tables()
{
    // Initialised once, on the first call; the language makes this hold even when several threads
    // arrive together.
    static const Tables t = [] {
        Tables r{};
        const float n0x[20] = {-2.84f, -1.55f, -0.85f, -0.7f, 0.85f, -2.32f, -1.48f, -0.51f, 0.13f, 1.31f,
                               -3.16f, -1.53f, -0.46f, 0.31f, 1.32f, -3.53f, -1.17f, -0.4f,  0.33f, 1.61f};
        const float n0y[20] = {-0.62f, -0.37f, -0.45f, -0.43f, -0.48f, 0.13f, -0.07f, 0.39f, 0.57f, -0.49f,
                               0.54f,  1.11f,  1.06f,  1.22f,  0.71f,  1.67f, 2.01f,  2.28f, 2.13f, 1.45f};
        const float n1x[20] = {-2.26f, -1.39f, -0.16f, 0.07f, 0.95f, -3.0f,  -0.79f, 1.19f, 0.28f, 0.67f,
                               -2.5f,  -2.05f, -0.5f,  0.24f, 1.15f, -3.09f, -1.56f, 0.47f, 0.35f, 1.17f};
        const float n1y[20] = {-0.37f, -0.56f, -0.83f, -1.38f, -0.2f,  0.14f, 0.44f, -0.53f, 0.25f, -0.13f,
                               0.09f,  1.09f,  1.12f,  -0.01f, -1.15f, 2.16f, 0.58f, -0.18f, -0.4f, -0.25f};
        const float f10x[20] = {-2.4f,  -1.24f, -0.73f, -0.16f, 0.39f, -1.84f, -1.69f, -1.31f, -0.7f,  0.22f,
                                -2.01f, -1.45f, -1.19f, -0.93f, 0.32f, -2.81f, -1.38f, -0.86f, -0.36f, 0.8f};
        const float f10y0[20] = {-0.07f, -0.16f, -0.1f, 0.05f, 0.02f, -0.26f, -0.21f, -0.4f, -0.49f, 0.07f,
                                 0.05f,  0.14f,  0.24f, 0.16f, 0.07f, 0.49f,  0.2f,   0.62f, 0.47f,  0.34f};
        // Differs from f10y0 only in the first ten values, the two upper pattern rows; from index
        // 10 on both lists are the same and must be edited together if that is to remain so.
        const float f10y1[20] = {0.3f,  0.2f,  0.12f, 0.12f, 0.16f, 0.2f,  0.16f, 0.1f,  0.1f,  0.12f,
                                 0.05f, 0.14f, 0.24f, 0.16f, 0.07f, 0.49f, 0.2f,  0.62f, 0.47f, 0.34f};
        const float f9x[20] = {-3.55f, -2.28f, -0.51f, 0.11f, 1.22f, -3.69f, -2.4f, -0.15f, 1.08f, 1.78f,
                               -4.37f, -2.16f, -0.04f, 0.48f, 2.3f,  -4.7f,  -1.4f, 0.11f,  0.6f,  3.43f};
        const float f9y[20] = {-0.84f, -1.25f, -1.42f, -0.97f, -1.05f, -0.3f, -0.39f, -0.27f, -0.47f, -0.48f,
                               0.1f,   0.29f,  0.28f,  -0.15f, 0.38f,  1.14f, 1.28f,  1.55f,  1.2f,   1.16f};
        const float ox[20] = {-1.83f, -1.32f, -0.53f, -0.55f, 0.34f, -2.1f,  -0.35f, -1.15f, -0.68f, 0.51f,
                              -2.22f, -0.62f, -1.32f, -0.78f, 0.2f,  -1.79f, 0.03f,  -1.21f, -0.48f, 0.36f};
        const float oy[20] = {-0.07f, 0.34f, 0.55f, 0.46f, -0.08f, 0.9f,  0.96f, 1.02f, 0.65f, 0.28f,
                              0.67f,  0.94f, 1.6f,  1.28f, 0.52f,  0.91f, 2.16f, 2.19f, 2.63f, 1.42f};
        fill(r.normalPen0, n0x, n0y);
        fill(r.normalPen1, n1x, n1y);
        fill(r.fishNewPen0, f10x, f10y0);
        fill(r.fishNewPen1, f10x, f10y1);
        // Both pens get the same numbers here, and likewise in the other tables below, but each
        // has its own copy, so one can be changed without the other.
        fill(r.fishOldPen0, f9x, f9y);
        fill(r.fishOldPen1, f9x, f9y);
        fill(r.otherPen0, ox, oy);
        fill(r.otherPen1, ox, oy);
        return r;
    }();
    return t;
}
} // namespace

// The result points to 20 rows in static storage, so result[k][1] is the y offset of point k and
// nothing has to be freed. It is null for a pen type other than 0 or 1, which the caller must
// check.
const float (*tweakTable(int lens, int acParameter, int penType))[2]
{
    if (penType != 0 && penType != 1)
        return nullptr;
    const Tables &t = tables();
    const bool pen0 = penType == 0;
    if (lens == 2 || lens == 4)
        return pen0 ? t.normalPen0 : t.normalPen1;
    if (lens == 3) {
        // acParameter matters for lens 3 alone: with pen 1, a value of 10 selects fishNewPen1 and
        // 9 selects fishOldPen1.
        if (acParameter >= 10)
            return pen0 ? t.fishNewPen0 : t.fishNewPen1;
        return pen0 ? t.fishOldPen0 : t.fishOldPen1;
    }
    // Reached by every lens code other than 2, 3 and 4, so an unknown lens still gets offsets
    // rather than null.
    return pen0 ? t.otherPen0 : t.otherPen1;
}

} // namespace calib
