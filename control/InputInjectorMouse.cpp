/*
 * Imitates a mouse with contact 0 and posts pen messages to the partner window. penPoint takes one
 * frame of a contact: it filters the position, presses on the first frame, watches for tap
 * movement and a long press, and ends with a move. penUp releases the contact and, when called
 * again for a lifted one, runs down the window for a second tap. Gestures are timed by per-contact
 * counts of these calls, not by a clock. Within penPoint the mouse gets the filtered position and
 * pen messages the raw one.
 */
#include "control/InputInjector.h"

#include "control/TouchMerge.h"

namespace {

constexpr int kSnapDistance = 20;    // a second tap this close to the first snaps to it
constexpr int kMaxTapMoves = 3;      // a first tap that moved more often is no tap
constexpr int kHoldDistance = 10;    // a long press stays this close to its down position
constexpr int kHoldCheckFrames = 60; // the window under the cursor is examined here
constexpr int kMaxHoldContactFrames = 65;
constexpr int kTapWindowFrames = 25; // frames after a release in which a second tap counts
constexpr quintptr kMouseExtraInfo = 0xFFFE;

} // namespace

// Contact 0 has a number of its own; the others follow on, contact 1 with 0x473 up to contact 9
// with 0x47B.
quint32 InputInjector::penMessage(int contact)
{
    return contact == 0 ? 0x47E : 0x472 + quint32(contact);
}

void InputInjector::sendMouse(int x, int y, int action)
{
    using namespace platform;
    const QPoint screen = toScreen(x, y);
    int dx = 0, dy = 0;
    // Absolute mouse coordinates run from 0 to 65535 over the screen: x 960 of 1920 gives int(0.5
    // * 65535) = 32767. An unset size leaves 0.
    if (m_nScreenWidth > 0)
        dx = int(double(float(screen.x()) / float(m_nScreenWidth)) * 65535.0);
    if (m_nScreenHeight > 0)
        dy = int(double(float(screen.y()) / float(m_nScreenHeight)) * 65535.0);
    quint32 flags = 0;
    switch (action) {
    case paMOVE:
        flags = kMouseAbsolute | kMouseMove;
        break;
    case paRIGHT_CLICK:
        flags = kMouseAbsolute | kMouseMove | kMouseRightDown | kMouseRightUp;
        break;
    case paDOWN:
        flags = kMouseAbsolute | kMouseMove | kMouseLeftDown;
        break;
    case paUP:
        // Without the move flag the release happens where the pointer already is, so penUp sends a
        // move first in smoothed mode.
        flags = kMouseAbsolute | kMouseLeftUp;
        break;
    case paCLICK:
        flags = kMouseAbsolute | kMouseMove | kMouseLeftDown | kMouseLeftUp;
        // The position passed in is ignored, so the click of a double tap hits the exact spot of
        // the last paDOWN.
        dx = m_nDownMouseX;
        dy = m_nDownMouseY;
        break;
    default:
        return;
    }
    const MouseEvent event = {dx, dy, 0, flags, 0, kMouseExtraInfo};
    m_sMousePort.send(&event, 1);
    if (action == paDOWN) {
        m_nDownMouseX = dx;
        m_nDownMouseY = dy;
    }
}

void InputInjector::postPenMessage(quint32 message, const QPoint &position, int action)
{
    if (!m_hTargetWnd)
        return;
    const QPoint screen = toScreen(position);
    // x goes in the high word and y in the low one: (300, 200) gives 19661000. The cast wraps
    // negative values, -1 to 0xFFFF.
    const quintptr wParam = (quintptr(quint16(screen.x())) << 16) | quint16(screen.y());
    m_sWindowPort.postMessage(m_hTargetWnd, message, wParam, action);
}

bool InputInjector::penPoint(int i, int x, int y)
{
    if (i < 0 || i >= kContacts)
        return false;
    const QPoint raw(x, y);
    // Kept in both modes: a switch to smoothed output during the contact releases it here,
    // not at a position of some earlier contact.
    m_ptLastRaw[i] = raw;
    QPoint out = raw;
    if (smoothed()) {
        m_sFilter[i].addPoint(x, y, m_bPlainHistory);
        out = m_sFilter[i].evaluate(float(m_dSmoothT));
    }
    m_ptLastOut[i] = out;
    m_nContactFrames[i] += 1;

    // penRightClick zeroes the frame count, so the same held contact reaches 1 again; the last
    // action keeps that from being a new press.
    if (m_nContactFrames[i] == 1 && m_nLastAction[i] != paRIGHT_CLICK)
        penDown(i, raw, out);
    trackFirstTap(i, out);
    trackLongPress(i, raw, out);
    penMove(i, raw, out);
    return true;
}

void InputInjector::penDown(int i, const QPoint &raw, const QPoint &out)
{
    m_nTapCount[i] += 1;
    // The second tap is judged by the first: m_bTapMoved survives penUp, which clears only the
    // move count.
    if (m_nTapCount[i] == 2 && touch::distance(m_ptFirstTapDown[i], out) < kSnapDistance && !m_bTapMoved[i] &&
        !m_bTargetActive) {
        penDoubleTap(i, raw, out);
        return;
    }
    if (i == 0)
        sendMouse(out, paDOWN);
    postPenMessage(penMessage(i), raw, paDOWN);
    m_nLastAction[i] = paDOWN;
    m_bPenDown[i] = true;
    m_bTapWindow[i] = true;
    if (m_nTapCount[i] == 1) {
        m_ptFirstTapLast[i] = out;
        m_ptFirstTapDown[i] = out;
    }
    m_ptDownPos[i] = out;
}

// One click where the first tap went down.
void InputInjector::penDoubleTap(int i, const QPoint &raw, const QPoint &out)
{
    if (i == 0)
        sendMouse(out, paCLICK);
    else
        postPenMessage(penMessage(i), raw, paCLICK);
    m_nLastAction[i] = paCLICK;
    m_nTapCount[i] = 0;
    m_nUpFrames[i] = 0;
    // Still marked as down, so penUp sends the release that ends this tap.
    m_bPenDown[i] = true;
    m_bTapWindow[i] = false;
}

// A first tap that moves too often is no tap, so it cannot start a double tap.
void InputInjector::trackFirstTap(int i, const QPoint &out)
{
    if (m_nLastAction[i] != paDOWN || m_nTapCount[i] != 1)
        return;
    if (out != m_ptFirstTapLast[i])
        m_nTapMoves[i] += 1;
    m_ptFirstTapLast[i] = out;
    m_bTapMoved[i] = m_nTapMoves[i] > kMaxTapMoves;
}

// A right click once the contact has held still long enough, unless the window under the
// cursor has switched press-and-hold off.
void InputInjector::trackLongPress(int i, const QPoint &raw, const QPoint &out)
{
    // Hold frames count from contact frame 3, so frame 63 examines the window, frame 64 clicks and
    // frame 65 resets the count. Leaving the spot once from frame 3 on rules the click out,
    // because too few frames remain to count up again.
    if (touch::distance(m_ptDownPos[i], out) >= kHoldDistance || m_nContactFrames[i] <= 2 ||
        m_nContactFrames[i] >= kMaxHoldContactFrames) {
        m_nHoldFrames[i] = 0;
        return;
    }
    if (m_nHoldFrames[i] == kHoldCheckFrames) {
        m_psWindowCheck->checkWindowUnderCursor();
    } else if (m_nHoldFrames[i] > kHoldCheckFrames && m_nLastAction[i] != paRIGHT_CLICK &&
               !m_psWindowCheck->isPenServiceWindow()) {
        penRightClick(i, raw, out);
    }
    m_nHoldFrames[i] += 1;
}

void InputInjector::penRightClick(int i, const QPoint &raw, const QPoint &out)
{
    const quint32 message = penMessage(i);
    if (i == 0) {
        // The left button pressed by penDown goes up before the right one is clicked.
        sendMouse(out, paUP);
        postPenMessage(message, raw, paUP);
        sendMouse(out, paRIGHT_CLICK);
    } else {
        postPenMessage(message, raw, paUP);
    }
    postPenMessage(message, raw, paRIGHT_CLICK);
    m_nHoldFrames[i] = 0;
    m_nContactFrames[i] = 0;
    m_nTapCount[i] = 0;
    m_nUpFrames[i] = 0;
    m_bTapWindow[i] = false;
    m_nLastAction[i] = paRIGHT_CLICK;
}

void InputInjector::penMove(int i, const QPoint &raw, const QPoint &out)
{
    if (i == 0)
        sendMouse(out, paMOVE);
    postPenMessage(penMessage(i), raw, paMOVE);
}

bool InputInjector::penUp(int i)
{
    if (i < 0 || i >= kContacts)
        return false;
    const quint32 message = penMessage(i);
    m_nTapMoves[i] = 0;
    m_nContactFrames[i] = 0;
    m_nHoldFrames[i] = 0;
    m_sFilter[i].reset();
    if (m_bPenDown[i]) {
        if (!smoothed()) {
            if (i == 0)
                sendMouse(m_ptLastOut[0], paUP);
            postPenMessage(message, m_ptLastOut[i], paUP);
        } else {
            if (i == 0) {
                // The filtered output trails the contact, so the pointer first goes to the last
                // reported position.
                sendMouse(m_ptLastRaw[0], paMOVE);
                sendMouse(m_ptLastRaw[0], paUP);
            }
            postPenMessage(message, m_ptLastRaw[i], paMOVE);
            postPenMessage(message, m_ptLastRaw[i], paUP);
        }
        m_bPenDown[i] = false;
    }
    if (m_bTapWindow[i]) {
        m_nUpFrames[i] += 1;
        // Counts penUp calls, the releasing one included; the 26th closes the window, and the next
        // tap is a first tap again.
        if (m_nUpFrames[i] > kTapWindowFrames) {
            m_nTapCount[i] = 0;
            m_nUpFrames[i] = 0;
            m_bTapWindow[i] = false;
        }
    }
    if (m_nLastAction[i] == paRIGHT_CLICK)
        m_ptDownPos[i] = QPoint();
    m_nLastAction[i] = paUP;
    return true;
}
