#pragma once

#include "platform/shell/GlobalShortcut.h"

namespace platform {

// A shortcut for tests: takes any combination unless told to refuse; press() stands for the user.
class FakeGlobalShortcut : public GlobalShortcut
{
    Q_OBJECT
public:
    explicit FakeGlobalShortcut(QObject *parent = nullptr) : GlobalShortcut(parent) {}

    bool setShortcut(const QKeySequence &sShortcut) override
    {
        m_sShortcut = sShortcut;
        m_bRegistered = !m_bRefuse && !sShortcut.isEmpty();
        return m_bRegistered;
    }
    bool isRegistered() const override { return m_bRegistered; }
    void press()
    {
        if (m_bRegistered)
            emit activated(this);
    }

    bool m_bRefuse = false;

private:
    bool m_bRegistered = false;
};

} // namespace platform
