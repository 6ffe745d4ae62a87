#pragma once

// Units: a module reports 0..4799 across and 0..2999 down; the second module's points are
// shifted right by 4800 into the merged sensor space.
namespace touch {

constexpr int kModuleWidth = 4800;
constexpr int kModuleHeight = 3000;
constexpr int kRecordSize = 6;      // x, y, size: 16 bits each, little-endian
constexpr int kMaxPayload = 504;    // what one packet can carry behind its header
constexpr int kMaxPoints = 10;      // points of one frame
constexpr int kSlots = 10;          // tracked contacts
constexpr int kNearDistance = 240;  // closer than this: the same touch
constexpr int kClampMargin = 30;    // points this far outside the sensor are pulled in
constexpr int kSeamBandLeft = 4561; // both points in this band are blended across the seam
constexpr int kSeamBandRight = 5039;
constexpr int kDeleted = -1000000; // x and y of a point absorbed by a merge

} // namespace touch

// One stored point of the current frame, merged sensor units; device is the module that
// reported it, or after a merge the side of the seam it lies on.
struct SensorPoint
{
    int x;
    int y;
    int size;
    int device;
};

// One contact slot between frames.
struct TrackedContact
{
    int contactId; // 0 to 9, -1 for none
    int heldX;     // remembered position for the mouse-emulation debounce
    int heldY;
    int frameCount; // debounce counter
    int x;          // current position, merged sensor units
    int y;
    int action; // 0 none, 1 in contact, 2 restarted
};

// What one tracking pass found for a slot.
enum SlotTrackState
{
    stsIDLE = 0,
    stsNEW = 1,
    stsCONTINUED = 2,
    stsLIFTED = 3,
    stsRESTARTED = 4,
};
