/*
 * Keeps two shared point counts; both are checked before either is stored, so (20, 26) is refused
 * and leaves the earlier pair whole, never half updated.
 */
#include "foundation/CalibPointCount.h"

int CalibPointCount[2] = {0, 0};

bool setCalibPointCount(int autoCount, int manualCount)
{
    if (autoCount < 0 || autoCount > kMaxCalibPoints || manualCount < 0 || manualCount > kMaxCalibPoints)
        return false;
    CalibPointCount[0] = autoCount;
    CalibPointCount[1] = manualCount;
    return true;
}

void setCalibPointCountForLens(int lensCode)
{
    if (lensCode >= 1 && lensCode <= 4)
        setCalibPointCount(20, 16);
    else
        setCalibPointCount(0, 0);
}
