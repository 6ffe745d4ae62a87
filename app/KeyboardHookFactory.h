#pragma once

#include "platform/Service.h"
#include "platform/shell/KeyboardHook.h"

#include <functional>
#include <memory>

// Where the main window gets its keyboard-hook library from: the program's own folder,
// unless a test installed another factory (see platform/Service.h).
using KeyboardHookFactory = std::function<std::unique_ptr<platform::KeyboardHook>()>;
extern platform::Service<KeyboardHookFactory> keyboardHookFactory;
// A new hook library from the factory in force.
std::unique_ptr<platform::KeyboardHook> createKeyboardHook();
