#pragma once

#include <QByteArray>

// A config.ini and a param.ini as a user's machine holds them: every value other than its
// start value (with two displays, the one at (0,0) second), serials of two modules.
namespace configsamples {

inline const QByteArray kConfig =
    "[Device]\nCount=2\n[Configuration]\nStart_Program=1\nLanguageID=5\nPenSelect=1\n"
    "Pen_Touch_Mode=1\n";
inline const QByteArray kParam = "[Configuration]\nLensSelect=1\nCheckCeiling=0\nCheckRear=1\nMonitor=0\n"
                                 "SerialNumber1=SER-A\nSerialNumber2=SER-B\n";

} // namespace configsamples
