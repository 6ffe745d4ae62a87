/*
 * Turns the contact slots left by tracking into injector calls. outputTouchPoints() first settles
 * the injector's target and mode, then has assignContactIds() map ids to slots, and reduces the
 * slots to two bit masks indexed by that map: present for contacts that are down, event for those
 * that need an extra step first. Touch injection and pen emulation read the masks differently, so
 * each has its own hand-over.
 */
#include "control/TouchFramePipeline.h"

using namespace touch;

void TouchFramePipeline::outputTouchPoints()
{
    // Raw output lasts only while the partner window is visible and not minimised.
    const bool visible = m_hPartnerWnd && m_sWindowPort.isVisible(m_hPartnerWnd);
    if (visible)
        m_sInjector.setTargetWindow(m_hPartnerWnd);
    m_sInjector.setTargetActive(visible && !m_sWindowPort.isMinimized(m_hPartnerWnd));
    // Smoothed mode is set again on every frame without an active target, so a mode chosen earlier
    // does not outlast the target.
    if (!m_sInjector.targetActive())
        m_sInjector.setMode(imSMOOTHED, 0.8, true);

    int position[kSlots];
    assignContactIds(position);

    quint16 present = 0, event = 0;
    for (int i = 0; i < kSlots; ++i) {
        TrackedContact &c = m_sTrackedContact[position[i]];
        const quint16 bit = quint16(1u << i);
        if (m_bWindows8Touch) {
            if (c.action == 1) {
                present |= bit;
            } else if (c.action == 2) {
                present |= bit;
                event |= bit;
            } else {
                c.frameCount = 0;
            }
            continue;
        }
        // Mouse emulation waits for a contact's third frame, so that a short flicker never
        // presses; a restarted contact is released and waits the same way.
        if (c.action == 1) {
            // Frames one and two only store the position, frame three sets both bits, and after
            // that present alone is set. The event bit makes handOverPen() begin at the held
            // second-frame position before it moves to the current one.
            if (c.frameCount < 2) {
                c.heldX = c.x;
                c.heldY = c.y;
                c.frameCount += 1;
            } else if (c.frameCount == 2) {
                present |= bit;
                event |= bit;
                c.frameCount = 3;
            } else {
                present |= bit;
            }
        } else if (c.action == 2) {
            c.heldX = c.x;
            c.heldY = c.y;
            // The restart itself counts as the first frame, so the press comes two frames later;
            // with no present bit the pen goes up now.
            c.frameCount = 1;
        } else {
            c.frameCount = 0;
        }
    }

    if (m_bWindows8Touch)
        handOverTouch(position, present, event);
    else
        handOverPen(position, present, event);
}

// Fills position with each slot exactly once, so the callers can index with it unchecked. Known
// ids claim their place first; an out-of-range or duplicate id is reset. Then contacts without an
// id take the lowest free place as their id, while idle slots fill from the top and get none: with
// nothing claimed, slot 0 in contact and slot 1 idle take places 0 and 9.
void TouchFramePipeline::assignContactIds(int position[kSlots])
{
    for (int i = 0; i < kSlots; ++i)
        position[i] = -1;
    for (int s = 0; s < kSlots; ++s) {
        const int id = m_sTrackedContact[s].contactId;
        if (id >= 0 && id < kSlots && position[id] < 0)
            position[id] = s;
        else
            m_sTrackedContact[s].contactId = -1;
    }
    for (int s = 0; s < kSlots; ++s) {
        TrackedContact &c = m_sTrackedContact[s];
        if (c.contactId >= 0)
            continue;
        if (c.action != 0) {
            for (int p = 0; p < kSlots; ++p) {
                if (position[p] < 0) {
                    position[p] = s;
                    c.contactId = p;
                    break;
                }
            }
        } else {
            for (int p = kSlots - 1; p >= 0; --p) {
                if (position[p] < 0) {
                    position[p] = s;
                    break;
                }
            }
        }
    }
    // An ended contact keeps its id for this frame only, so it is lifted under it.
    for (int s = 0; s < kSlots; ++s) {
        if (m_sTrackedContact[s].action == 0) {
            m_sTrackedContact[s].contactId = -1;
            m_sTrackedContact[s].frameCount = 0;
        }
    }
}

void TouchFramePipeline::handOverTouch(const int position[kSlots], quint16 present, quint16 event)
{
    // With nothing down, the injector is asked to release only if some touch is not idle yet, so
    // repeated empty frames cost no release calls.
    if (!present && !event) {
        for (int i = 0; i < kSlots; ++i) {
            if (m_sInjector.touchState(i) != tcsIDLE) {
                m_sInjector.releaseAllTouches();
                if (m_sInjector.mode() == imSMOOTHED)
                    m_sInjector.releaseAllTouches(); // a smoothed lift takes two steps
                break;
            }
        }
        return;
    }
    if (event) {
        // Every restarted contact is lifted before it touches down again.
        m_sInjector.liftTouches(event);
        if (m_sInjector.mode() == imSMOOTHED)
            m_sInjector.liftTouches(event);
    }
    if (present) {
        QPoint points[kSlots];
        for (int i = 0; i < kSlots; ++i) {
            // Idle slots put (0, 0) here; only the present mask tells real points from filler.
            const TrackedContact &c = m_sTrackedContact[position[i]];
            points[i] = QPoint(c.x, c.y);
        }
        m_sInjector.updateTouches(points, present);
    }
}

void TouchFramePipeline::handOverPen(const int position[kSlots], quint16 present, quint16 event)
{
    for (int i = 0; i < kSlots; ++i) {
        const TrackedContact &c = m_sTrackedContact[position[i]];
        if ((event >> i) & 1)
            m_sInjector.penPoint(i, c.heldX, c.heldY);
        if ((present >> i) & 1)
            m_sInjector.penPoint(i, c.x, c.y);
        else
            m_sInjector.penUp(i);
    }
}
