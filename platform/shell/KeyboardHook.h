#pragma once

#include <QtGlobal>

// The optional keyboard-hook library: started with the main window's handle, stopped at
// shutdown. Its absence is normal.
namespace platform {

class KeyboardHook
{
public:
    virtual ~KeyboardHook() = default;
    // True when the library is (now) loaded; it is loaded at most once and never unloaded.
    virtual bool load() = 0;
    virtual bool isLoaded() const = 0;
    // False when the library is not loaded or lacks the entry point.
    virtual bool runHook(quintptr nWindow) = 0;
    virtual bool killHook() = 0;
};

} // namespace platform
