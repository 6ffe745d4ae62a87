#pragma once

#include "platform/Service.h"

#include <QKeySequence>
#include <QObject>

#include <functional>

// A key combination reserved system-wide; pressing it anywhere emits activated().
namespace platform {

class GlobalShortcut : public QObject
{
    Q_OBJECT
public:
    explicit GlobalShortcut(QObject *parent = nullptr) : QObject(parent) {}

    // Reserves the combination (one key with modifiers), releasing the previous one. False when
    // it cannot be had: no display, a key the keyboard lacks, or another program holds it.
    virtual bool setShortcut(const QKeySequence &sShortcut) = 0;
    // The combination last asked for, reserved or not.
    QKeySequence shortcut() const { return m_sShortcut; }
    virtual bool isRegistered() const = 0;

signals:
    void activated(platform::GlobalShortcut *pSelf);

protected:
    QKeySequence m_sShortcut;
};

using GlobalShortcutFactory = std::function<GlobalShortcut *(QObject *parent)>;

// The factory in force: it makes X11 shortcuts unless a test installed another (see Service.h).
extern Service<GlobalShortcutFactory> globalShortcutFactory;
// A new shortcut object from the factory in force.
GlobalShortcut *createGlobalShortcut(QObject *parent);

} // namespace platform
