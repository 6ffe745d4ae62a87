#include "app/KeyboardHookFactory.h"

#include "platform/shell/KeyboardHookLibrary.h"

namespace {
KeyboardHookFactory &factory()
{
    static KeyboardHookFactory fnFactory;
    return fnFactory;
}
} // namespace

std::unique_ptr<platform::KeyboardHook> createKeyboardHook()
{
    if (factory())
        return factory()();
    return std::make_unique<platform::KeyboardHookLibrary>();
}

void setKeyboardHookFactory(KeyboardHookFactory fnFactory)
{
    factory() = std::move(fnFactory);
}
