#pragma once

class QObject;

// The full-screen windows' paint handshake: the controller must not go on (and the module must
// not photograph the screen) before a window has painted what it was asked to show.
namespace paintwait {

// Passes of the bounded wait; each is quit by a 1 ms timer.
constexpr int kMaxPasses = 31;

// Runs the event loop in 1 ms passes while *pFlag is set, at most kMaxPasses of them. The flag
// belongs to pOwner: the wait ends at once when an event of a pass deletes it.
void whileSet(QObject *pOwner, const bool *pFlag);

} // namespace paintwait
