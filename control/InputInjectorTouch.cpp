/*
 * Drives touch injection from ten per-contact records, each with a state of idle, in contact or
 * lifting. updateTouches takes the mask of contacts that are down, liftTouches the mask of
 * contacts to lift; both bring the records up to date and then send them through
 * injectByCountRule. Raw output lifts a contact in one call, but smoothed output needs two,
 * because the filtered position trails the contact and must first catch up. The touch calls do
 * nothing unless touch injection started.
 */
#include "control/InputInjector.h"

namespace {

constexpr quint32 kFlagsDown =
    platform::kPointerDown | platform::kPointerInRange | platform::kPointerInContact;
constexpr quint32 kFlagsInContact =
    platform::kPointerUpdate | platform::kPointerInRange | platform::kPointerInContact;
constexpr quint32 kFlagsUp = platform::kPointerUp | platform::kPointerInRange;
constexpr quint32 kFlagsHover = platform::kPointerUpdate | platform::kPointerInRange;
constexpr quint16 kAllContacts = 0x3FF;

bool inMask(quint16 mask, int i)
{
    return (mask >> i) & 1;
}

} // namespace

void InputInjector::setRecord(int contact, const QPoint &position, quint32 flags)
{
    const QPoint pixel = toScreen(position);
    m_sContact[contact].x = pixel.x();
    m_sContact[contact].y = pixel.y();
    m_sContact[contact].flags = flags;
}

// Resetting the filter keeps the next press of this id from being drawn toward the old contact's
// positions.
void InputInjector::toIdle(int contact)
{
    m_nContactState[contact] = tcsIDLE;
    m_sFilter[contact].reset();
}

void InputInjector::inject(int count)
{
    m_sTouchPort.inject(m_sContact, count);
}

// Sends record 0 alone while contact 0 is the only one used. After a frame with mask 3, a frame
// with mask 1 must still send all ten, since record 1 now holds the lift of contact 1;
// m_bMultiContact remembers that until releaseAllTouches clears it.
void InputInjector::injectByCountRule(quint16 mask)
{
    if (mask == 1 && !m_bMultiContact) {
        inject(1);
    } else {
        inject(kContacts);
        m_bMultiContact = true;
    }
}

// A contact id that is taken again while its smoothed lift is half done: the old contact is
// lifted first, so the new one is pressed rather than continuing the old one.
void InputInjector::completeLifts(quint16 mask)
{
    quint16 lifting = 0;
    for (int i = 0; i < kContacts; ++i) {
        if (inMask(mask, i) && m_nContactState[i] == tcsLIFTING)
            lifting |= quint16(1u << i);
    }
    if (!lifting)
        return;
    // The lift needs an injection of its own, as updateTouches next writes kFlagsDown over the
    // same record.
    for (int i = 0; i < kContacts; ++i) {
        if (inMask(lifting, i)) {
            setRecord(i, m_ptInjRaw[i], kFlagsUp);
            toIdle(i);
        } else if (m_nContactState[i] == tcsIDLE) {
            m_sContact[i].flags = kFlagsHover;
        } else {
            m_sContact[i].flags = kFlagsInContact; // stays where it was last injected
        }
    }
    injectByCountRule(lifting);
}

// One step of lifting a contact: raw output lifts it at its last injected position in one
// step; smoothed output first moves it to its last raw position, then lifts it there.
void InputInjector::liftContact(int i)
{
    int &state = m_nContactState[i];
    if (!smoothed()) {
        setRecord(i, m_ptInjOut[i], m_sContact[i].flags);
        if (state == tcsIN_CONTACT) {
            m_sContact[i].flags = kFlagsUp;
            toIdle(i);
        } else if (state == tcsIDLE) {
            m_sContact[i].flags = kFlagsHover;
        } else {
            // A smoothed lift that the switch to raw output interrupted ends here.
            setRecord(i, m_ptInjRaw[i], kFlagsUp);
            toIdle(i);
        }
        return;
    }
    setRecord(i, m_ptInjRaw[i], m_sContact[i].flags);
    // The first call holds the contact down at its last raw position and the second sends the up
    // there: updateTouches with masks 1, 0, 0 gives down, in contact, up.
    if (state == tcsIN_CONTACT) {
        m_sContact[i].flags = kFlagsInContact;
        state = tcsLIFTING;
    } else if (state == tcsLIFTING) {
        m_sContact[i].flags = kFlagsUp;
        toIdle(i);
    } else {
        m_sContact[i].flags = kFlagsHover;
    }
}

void InputInjector::updateTouches(const QPoint points[kContacts], quint16 mask)
{
    if (!m_bTouchReady)
        return;
    // A stray bit above contact 9 would make the mask == 1 test in injectByCountRule fail.
    mask &= kAllContacts;
    completeLifts(mask);
    for (int i = 0; i < kContacts; ++i) {
        int &state = m_nContactState[i];
        if (inMask(mask, i)) {
            m_ptInjRaw[i] = points[i];
            QPoint out = points[i];
            if (smoothed()) {
                m_sFilter[i].addPoint(out.x(), out.y(), m_bPlainHistory);
                out = m_sFilter[i].evaluate(float(m_dSmoothT));
            }
            m_ptInjOut[i] = out;
            const QPoint pixel = toScreen(out);
            m_sContact[i].x = pixel.x();
            m_sContact[i].y = pixel.y();
            // completeLifts has already made the lifting contacts of this mask idle, so they are
            // pressed anew here.
            if (state == tcsIDLE) {
                m_sContact[i].flags = kFlagsDown;
                state = tcsIN_CONTACT;
            } else if (state == tcsIN_CONTACT) {
                m_sContact[i].flags = kFlagsInContact;
            }
        } else {
            liftContact(i);
        }
    }
    injectByCountRule(mask);
}

void InputInjector::liftTouches(quint16 mask)
{
    if (!m_bTouchReady)
        return;
    mask &= kAllContacts;
    for (int i = 0; i < kContacts; ++i)
        setRecord(i, m_ptInjOut[i], m_sContact[i].flags);
    for (int i = 0; i < kContacts; ++i) {
        int &state = m_nContactState[i];
        // Contacts outside the mask are held here, unlike in updateTouches, where leaving the mask
        // means lifting.
        if (!inMask(mask, i)) {
            if (state == tcsIN_CONTACT)
                m_sContact[i].flags = kFlagsInContact;
            else if (state == tcsIDLE)
                m_sContact[i].flags = kFlagsHover;
        } else {
            liftContact(i);
        }
    }
    injectByCountRule(mask);
}

void InputInjector::releaseAllTouches()
{
    if (!m_bTouchReady)
        return;
    quint16 changed = 0;
    for (int i = 0; i < kContacts; ++i) {
        int &state = m_nContactState[i];
        if (!smoothed()) {
            setRecord(i, m_ptInjOut[i], kFlagsUp);
            if (state != tcsIDLE) {
                state = tcsIDLE;
                changed |= quint16(1u << i);
            }
        } else {
            setRecord(i, m_ptInjRaw[i], kFlagsUp);
            // Smoothed contacts take two calls to go up: the first leaves them in tcsLIFTING at
            // their raw position, the second sends kFlagsUp.
            if (state == tcsIN_CONTACT) {
                m_sContact[i].flags = kFlagsInContact;
                state = tcsLIFTING;
                changed |= quint16(1u << i);
            } else if (state == tcsLIFTING) {
                state = tcsIDLE;
                changed |= quint16(1u << i);
            }
        }
    }
    if (changed == 1 && !m_bMultiContact) {
        inject(1);
    } else {
        inject(kContacts);
        m_bMultiContact = false;
        inject(1);
    }
    // m_ptInjRaw is kept, because a contact left in tcsLIFTING is still lifted there by a later
    // call.
    for (int i = 0; i < kContacts; ++i) {
        m_sContact[i].x = 0;
        m_sContact[i].y = 0;
        m_ptInjOut[i] = QPoint();
        m_sFilter[i].reset();
    }
}
