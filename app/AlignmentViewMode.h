#pragma once

#include <QMetaType>

// The camera display mode of a module, as the engineer dialog chooses it.
enum ALIGNMENT_VIEW_MODE
{
    avmALIGNMENT_VIEW = 0,
    avmAUTO_CALIBRATION = 1,
    avmPEN_MANUAL_CALIBRATION = 2,
    avmFINGER_TOUCH = 3,
    avmPEN_BIN = 4,
    avmFINGER_BIN = 5,
};

Q_DECLARE_METATYPE(ALIGNMENT_VIEW_MODE)
