/*
 * Translates state numbers into the names used in the log. The system and thread states index a
 * table after a range check, while the calibration states go through a switch because some of them
 * have no name of their own. Unknown numbers give a plain text instead of failing.
 */
#include "control/ControllerStates.h"

QString systemStateName(int e)
{
    // Position is the value, so this order must match the enum: entry 8 is
    // esysUSER_MANUAL_CAL_START. A value added in the middle of the enum needs its name at the
    // same place here.
    static const char *const names[] = {"esysIDLE_SYS",
                                        "esysCONNECTION_START",
                                        "esysDEVICE_FOUND_OR_REMOVE",
                                        "esysCHANGE_TO_SLEEP",
                                        "esysCHANGE_WAKE_UP",
                                        "esysDISPLAY_CHANGE",
                                        "esysUSER_ALIGNMENT_VIEW",
                                        "esysUSER_START_ANALYSYS_BEFOR_TRACKING",
                                        "esysUSER_MANUAL_CAL_START",
                                        "esysUSER_AUTO_CAL_START",
                                        "esysUSER_MANUAL_CAL_POINT_IMAGE",
                                        "esysUSER_MANUAL_CAL_START_NEXT_DEVICE",
                                        "esysUSER_AUTO_CAL_RESTART",
                                        "esysUSER_AUTO_CAL_START_NEXT_DEVICE",
                                        "esysUSER_MANUAL_CAL_COMPLETE",
                                        "esysUSER_AUTO_CAL_COMPLETE",
                                        "esysUSER_CAL_END_TO_TRACKING",
                                        "esysINVALID"};
    // The upper bound is inclusive because the last value has its own entry: 17 gives
    // "esysINVALID", while 18 and -1 give "INVALID".
    if (e < 0 || e > esysINVALID)
        return QStringLiteral("INVALID");
    return QString::fromLatin1(names[e]);
}

QString calibrationStateName(int e)
{
    switch (e) {
    case ecsIDLE_CALIBRATION:
        return QStringLiteral("ecsIDLE_CALIBRATION");
    case ecsMANUAL_CAL_CAPTURE_POINT_IMAGE:
        return QStringLiteral("ecsMANUAL_CAL_CAPTURE_POINT_IMAGE");
    case ecsAUTO_CAL_CAPTURE_BLACK_IMAGE:
        return QStringLiteral("ecsAUTO_CAL_CAPTURE_BLACK_IMAGE");
    case ecsAUTO_CAL_CAPTURE_WHITE_IMAGE:
        return QStringLiteral("ecsAUTO_CAL_CAPTURE_WHITE_IMAGE");
    case ecsAUTO_CAL_CAPTURE_PATTERN_IMAGE:
        return QStringLiteral("ecsAUTO_CAL_CAPTURE_PATTERN_IMAGE");
    case ecsANALYSIS_START_BEFOR_TRACKING:
        return QStringLiteral("ecsANALYSIS_START_BEFOR_TRACKING");
    case ecsINVALID:
        return QStringLiteral("ecsINVALID");
    // The waiting states 2, 3, 5, 7, 9 and 10 also end here, so "INVALID" in the log does not
    // prove that the number was out of range.
    default:
        return QStringLiteral("INVALID");
    }
}

QString threadStateName(int e)
{
    // Indexed by value like the system names, with six entries for 0 to 5.
    static const char *const names[] = {
        "etaNULL", "etaDISPLAY", "etaMANUAL_CALIBRATION", "etaAUTO_CALIBRATION", "etaTRACKING", "etaINVALID"};
    if (e < 0 || e > etaINVALID)
        return QStringLiteral("INVALID");
    return QString::fromLatin1(names[e]);
}
