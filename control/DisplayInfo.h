#pragma once

#include <QRect>

// The display that one counted module's projector shows.
struct DisplayInfo
{
    int nDev = 0;       // module number 0 or 1
    QRect sDisplayRect; // module i: display i of the first two, sorted by left edge
};
