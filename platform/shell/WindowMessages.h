#pragma once

#include <QString>
#include <QtGlobal>

// The window messages that drive the main window, with their Windows codes and parameters, so
// the handler reads them the same way whatever produced them on this system.
namespace platform {

constexpr quint32 WM_ENDSESSION = 0x0016;     // wParam: non-zero when the session really ends
constexpr quint32 WM_DISPLAYCHANGE = 0x007E;  // wParam: bits per pixel; lParam: width | height << 16
constexpr quint32 WM_POWERBROADCAST = 0x0218; // wParam: PBT_* event
constexpr quint32 WM_DEVICECHANGE = 0x0219;   // wParam: DBT_* event; lParam: DeviceBroadcastInterface*
constexpr quint32 WM_RUNNING_APP = 0x07E8;    // partner: wParam its window, lParam non-zero for raw output
constexpr quint32 WM_INTEL_APP = 0x07E9;      // partner: lParam non-zero for raw output

constexpr quintptr DBT_DEVICEARRIVAL = 0x8000;
constexpr quintptr DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr quint32 DBT_DEVTYP_DEVICEINTERFACE = 5;

constexpr quintptr PBT_APMSUSPEND = 0x0004;
constexpr quintptr PBT_APMRESUMEAUTOMATIC = 0x0012;

struct WindowMessage
{
    quint32 message = 0;
    quintptr wParam = 0;
    qintptr lParam = 0;
};

// What lParam of WM_DEVICECHANGE points to while the message is handled.
struct DeviceBroadcastInterface
{
    quint32 dbch_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    QString dbcc_name; // the interface path, e.g. \\?\HID#VID_16D0&PID_0F8C&MI_02#...
};

} // namespace platform
