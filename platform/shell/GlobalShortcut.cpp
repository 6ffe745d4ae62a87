#include "platform/shell/GlobalShortcut.h"

#include "platform/shell/X11GlobalShortcut.h"

namespace platform {

namespace {
GlobalShortcutFactory &factory()
{
    static GlobalShortcutFactory fnFactory;
    return fnFactory;
}
} // namespace

GlobalShortcut *createGlobalShortcut(QObject *parent)
{
    if (factory())
        return factory()(parent);
    return new X11GlobalShortcut(parent);
}

void setGlobalShortcutFactory(GlobalShortcutFactory fnFactory)
{
    factory() = std::move(fnFactory);
}

} // namespace platform
