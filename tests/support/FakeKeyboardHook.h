#pragma once

#include "platform/shell/KeyboardHook.h"

#include <QVector>

namespace platform {

// A hook library for tests: present or not, with or without its entry points, recording calls.
class FakeKeyboardHook : public KeyboardHook
{
public:
    bool load() override
    {
        ++m_nLoads;
        m_bLoaded = m_bPresent;
        return m_bLoaded;
    }
    bool isLoaded() const override { return m_bLoaded; }
    bool runHook(quintptr nWindow) override
    {
        if (!m_bLoaded || !m_bHasRunHook)
            return false;
        m_sRunWindows.append(nWindow);
        return true;
    }
    bool killHook() override
    {
        if (!m_bLoaded || !m_bHasKillHook)
            return false;
        ++m_nKills;
        return true;
    }

    bool m_bPresent = true;
    bool m_bHasRunHook = true;
    bool m_bHasKillHook = true;
    bool m_bLoaded = false;
    int m_nLoads = 0;
    int m_nKills = 0;
    QVector<quintptr> m_sRunWindows;
};

} // namespace platform
