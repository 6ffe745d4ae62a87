#pragma once

#include "platform/shell/KeyboardHook.h"

#include <functional>
#include <memory>

// Where the main window gets its keyboard-hook library from: the program's own folder,
// unless a test installed another factory (an empty one restores the default).
using KeyboardHookFactory = std::function<std::unique_ptr<platform::KeyboardHook>()>;
std::unique_ptr<platform::KeyboardHook> createKeyboardHook();
void setKeyboardHookFactory(KeyboardHookFactory fnFactory);
