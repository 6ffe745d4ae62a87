/*
 * Reduces a frame's points to one per touch and carries contacts from frame to frame.
 * mergeDevicePoints() works in place on the frame array and has to come before trackTouchPoints(),
 * which would otherwise give a touch seen by both modules two slots. Tracking pairs the remaining
 * points with last frame's slot positions and writes position and action for the output step,
 * which looks after ids and the debounce counter.
 */
#include "control/TouchFramePipeline.h"
#include "control/TouchMerge.h"

using namespace touch;

namespace {

bool isDeleted(const SensorPoint &p)
{
    return p.x == kDeleted || p.y == kDeleted;
}

} // namespace

void TouchFramePipeline::mergeDevicePoints()
{
    const int n = m_nFramePointCount;
    for (int i = 0; i < n - 1; ++i) {
        for (int j = i + 1; j < n && !isDeleted(m_sFramePoint[i]); ++j) {
            SensorPoint &a = m_sFramePoint[i];
            SensorPoint &b = m_sFramePoint[j];
            if (isDeleted(b) || a.device == b.device || distance(a, b) >= kNearDistance)
                continue;
            SensorPoint *survivor;
            SensorPoint *absorbed;
            if (inSeamBand(a.x) && inSeamBand(b.x)) {
                // seamBlend() weighs its first argument as the left module's, so the device-0
                // point goes first whatever the order in the frame.
                survivor = a.device == 0 ? &a : &b;
                absorbed = a.device == 0 ? &b : &a;
                *survivor = seamBlend(*survivor, *absorbed);
            } else if (a.x < kModuleWidth && b.x < kModuleWidth) {
                // When both points lie on one module's side, that module's point stays as it is
                // and the other is absorbed.
                survivor = a.device == 0 ? &a : &b;
                absorbed = a.device == 0 ? &b : &a;
            } else if (a.x >= kModuleWidth && b.x >= kModuleWidth) {
                survivor = a.device == 1 ? &a : &b;
                absorbed = a.device == 1 ? &b : &a;
            } else {
                survivor = &a;
                absorbed = &b;
                *survivor = sizeWeightedMean(a, b);
            }
            // A blend can move the point across the seam, so device follows x; otherwise the
            // own-side filter below could drop the merged touch.
            survivor->device = survivor->x >= kModuleWidth ? 1 : 0;
            absorbed->x = kDeleted;
            absorbed->y = kDeleted;
        }
    }
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const SensorPoint &p = m_sFramePoint[i];
        // An unmerged point beyond its module's side is dropped: device 0 at x 4900 goes, at 4700
        // it stays. Compacting in place works because kept never passes i.
        const bool ownSide = p.device == 0 ? p.x < kModuleWidth : p.x >= kModuleWidth;
        if (!isDeleted(p) && ownSide)
            m_sFramePoint[kept++] = p;
    }
    m_nFramePointCount = kept;
}

void TouchFramePipeline::trackTouchPoints()
{
    const int n = m_nFramePointCount;
    bool usable[kMaxPoints];
    for (int p = 0; p < n; ++p)
        usable[p] = insideSensor(m_sFramePoint[p]);
    int slotPoint[kSlots];
    bool matched[kSlots];
    for (int s = 0; s < kSlots; ++s) {
        slotPoint[s] = -1;
        matched[s] = false;
    }

    // Nearest pairs first; only slots that held a point last frame continue a contact.
    for (;;) {
        // Searching all pairs in each round keeps a slot from taking a point that lies nearer to
        // another. With slots 0 and 1 at x 100 and 300 and points at 290 and 450 in one row, slot
        // 1 takes 290; 450 is 350 away from slot 0, so it goes there below as a restart. A
        // distance of exactly 240 does not match.
        int bestSlot = -1, bestPoint = -1, bestDistance = kNearDistance;
        for (int s = 0; s < kSlots; ++s) {
            if (matched[s] || !m_bSlotActive[s])
                continue;
            for (int p = 0; p < n; ++p) {
                if (!usable[p])
                    continue;
                const int d = distance(m_ptSlotPosition[s].x(), m_ptSlotPosition[s].y(), m_sFramePoint[p].x,
                                       m_sFramePoint[p].y);
                if (d < bestDistance) {
                    bestDistance = d;
                    bestSlot = s;
                    bestPoint = p;
                }
            }
        }
        if (bestSlot < 0)
            break;
        matched[bestSlot] = true;
        slotPoint[bestSlot] = bestPoint;
        usable[bestPoint] = false;
    }

    // The rest go to the lowest free slots.
    for (int p = 0; p < n; ++p) {
        if (!usable[p])
            continue;
        for (int s = 0; s < kSlots; ++s) {
            if (slotPoint[s] < 0) {
                slotPoint[s] = p;
                break;
            }
        }
        usable[p] = false;
    }

    for (int s = 0; s < kSlots; ++s) {
        SlotTrackState state;
        // An active slot that got an unmatched point now holds a different touch, so action 2
        // tells the output step to lift the old one first.
        if (slotPoint[s] >= 0)
            state = matched[s] ? stsCONTINUED : (m_bSlotActive[s] ? stsRESTARTED : stsNEW);
        else
            state = m_bSlotActive[s] ? stsLIFTED : stsIDLE;
        TrackedContact &c = m_sTrackedContact[s];
        if (slotPoint[s] >= 0) {
            const SensorPoint &p = m_sFramePoint[slotPoint[s]];
            c.x = p.x;
            c.y = p.y;
            c.action = state == stsRESTARTED ? 2 : 1;
            m_ptSlotPosition[s] = QPoint(p.x, p.y);
            m_bSlotActive[s] = true;
        } else {
            c.x = 0;
            c.y = 0;
            c.action = 0;
            m_ptSlotPosition[s] = QPoint(0, 0);
            m_bSlotActive[s] = false;
        }
    }
}
