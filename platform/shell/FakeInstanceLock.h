/*
 * Answers lock() with the result held in a public field, which a test can change between calls,
 * and counts the calls, so a caller's branches run without a real lock.
 */
#pragma once

#include "platform/shell/InstanceLock.h"

namespace platform {

// A lock for tests that answers with a preset result.
class FakeInstanceLock : public InstanceLock
{
public:
    explicit FakeInstanceLock(InstanceLockResult eResult = InstanceLockResult::Acquired) : m_eResult(eResult)
    {
    }

    InstanceLockResult lock() override
    {
        ++m_nCalls;
        return m_eResult;
    }
    // Before the first lock() this is false even with Acquired preset.
    bool isLocked() const override { return m_nCalls > 0 && m_eResult == InstanceLockResult::Acquired; }
    QString errorString() const override
    {
        return m_eResult == InstanceLockResult::Failed ? QStringLiteral("fake failure") : QString();
    }

    InstanceLockResult m_eResult;
    int m_nCalls = 0;
};

} // namespace platform
