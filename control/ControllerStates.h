#pragma once

#include <QString>

// The controller's three state machines. The values are fixed: they are logged and compared
// by number elsewhere.
enum SYSTEM_STATE
{
    esysIDLE_SYS = 0,
    esysCONNECTION_START = 1,
    esysDEVICE_FOUND_OR_REMOVE = 2,
    esysCHANGE_TO_SLEEP = 3,
    esysCHANGE_WAKE_UP = 4,
    esysDISPLAY_CHANGE = 5,
    esysUSER_ALIGNMENT_VIEW = 6,
    esysUSER_START_ANALYSYS_BEFOR_TRACKING = 7,
    esysUSER_MANUAL_CAL_START = 8,
    esysUSER_AUTO_CAL_START = 9,
    esysUSER_MANUAL_CAL_POINT_IMAGE = 10,
    esysUSER_MANUAL_CAL_START_NEXT_DEVICE = 11,
    esysUSER_AUTO_CAL_RESTART = 12,
    esysUSER_AUTO_CAL_START_NEXT_DEVICE = 13,
    esysUSER_MANUAL_CAL_COMPLETE = 14,
    esysUSER_AUTO_CAL_COMPLETE = 15,
    esysUSER_CAL_END_TO_TRACKING = 16,
    esysINVALID = 17,
};

enum CALIBRATION_STATE
{
    ecsIDLE_CALIBRATION = 0,
    ecsMANUAL_CAL_CAPTURE_POINT_IMAGE = 1,
    ecsMANUAL_CAL_WAIT_POINT_DATA = 2,
    ecsMANUAL_CAL_WAIT_PARAMETER_ACK = 3,
    ecsAUTO_CAL_CAPTURE_BLACK_IMAGE = 4,
    ecsAUTO_CAL_WAIT_BLACK_IMAGE = 5,
    ecsAUTO_CAL_CAPTURE_WHITE_IMAGE = 6,
    ecsAUTO_CAL_WAIT_WHITE_IMAGE = 7,
    ecsAUTO_CAL_CAPTURE_PATTERN_IMAGE = 8,
    ecsAUTO_CAL_WAIT_PATTERN_IMAGE = 9,
    ecsAUTO_CAL_WAIT_PARAMETER_ACK = 10,
    ecsANALYSIS_START_BEFOR_TRACKING = 11,
    ecsINVALID = 12,
};

// What the modules' receive threads are doing.
enum THREAD_STATE
{
    etaNULL = 0,
    etaDISPLAY = 1,
    etaMANUAL_CALIBRATION = 2,
    etaAUTO_CALIBRATION = 3,
    etaTRACKING = 4,
    etaINVALID = 5,
};

// Names as the log prints them; "INVALID" for values without a logged name.
QString systemStateName(int e);
QString calibrationStateName(int e);
QString threadStateName(int e);
