/*
 * Supplies a default hook factory through a replaceable service; createKeyboardHook calls the
 * factory in force and passes ownership of the result to its caller.
 */
#include "app/KeyboardHookFactory.h"

#include "platform/shell/KeyboardHookLibrary.h"

namespace {

KeyboardHookFactory *libraryFactory()
{
    // Static, so the returned pointer stays valid after the call.
    static KeyboardHookFactory fnFactory = [] { return std::make_unique<platform::KeyboardHookLibrary>(); };
    return &fnFactory;
}

} // namespace

platform::Service<KeyboardHookFactory> keyboardHookFactory{&libraryFactory};

std::unique_ptr<platform::KeyboardHook> createKeyboardHook()
{
    return keyboardHookFactory()();
}
