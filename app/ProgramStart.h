#pragma once

#include "platform/shell/InstanceLock.h"

#include <functional>

class QApplication;
class Skylo;

// The program's start after its application object exists: the main window, the splash,
// the single-instance test, the connection and the event loop.
struct ProgramStartHooks
{
    // The single-instance test.
    std::function<platform::InstanceLockResult()> fnLock;
    // Called once the main window is built, before anything is shown.
    std::function<void(Skylo &sWindow)> fnWindowBuilt;
    // Ends a second instance at once, running no destructor; tests record the code instead.
    std::function<void(int nCode)> fnExitProcess;
};

// Returns the event loop's exit code, or 1 for a second instance.
int runProgram(QApplication &sApp, const ProgramStartHooks &sHooks);
