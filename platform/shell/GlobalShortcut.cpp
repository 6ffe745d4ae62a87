/*
 * Gives the service slot an X11 factory to fall back on, and makes each shortcut with the factory
 * in force at the time of the call.
 */
#include "platform/shell/GlobalShortcut.h"

#include "platform/shell/X11GlobalShortcut.h"

namespace platform {

namespace {

GlobalShortcutFactory *x11Factory()
{
    static GlobalShortcutFactory fnFactory = [](QObject *parent) { return new X11GlobalShortcut(parent); };
    return &fnFactory;
}

} // namespace

Service<GlobalShortcutFactory> globalShortcutFactory{&x11Factory};

GlobalShortcut *createGlobalShortcut(QObject *parent)
{
    return globalShortcutFactory()(parent);
}

} // namespace platform
