#pragma once

#include "FakeGlobalShortcut.h"
#include "FakeKeyboardHook.h"
#include "RecordingTrayBalloons.h"
#include "SystemRig.h"
#include "app/KeyboardHookFactory.h"
#include "app/PartnerWindowSearch.h"
#include "app/Skylo.h"

#include <QByteArray>
#include <QPair>
#include <QPointer>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Answers the partner-window search from a table and records every try.
class TableWindowFinder : public partner::WindowFinder
{
public:
    TableWindowFinder() : m_sInstall(partner::windowFinder.install(this)) {}

    platform::WindowHandle findWindow(const char *pClassName, const char *pTitle) override
    {
        const QPair<QByteArray, QByteArray> sKey(pClassName, pTitle);
        m_sTries.append(sKey);
        return m_sWindows.value(sKey, 0);
    }

    QMap<QPair<QByteArray, QByteArray>, platform::WindowHandle> m_sWindows;
    QVector<QPair<QByteArray, QByteArray>> m_sTries;

private:
    platform::ServiceInstall<partner::WindowFinder> m_sInstall;
};

// The main window on simulated camera modules, with fake time, displays, ports, hook
// library, hot key, balloons and message boxes; a shared log keeps the order of teardown.
class SkyloFixture : public ::testing::Test, protected testsupport::SystemRig
{
protected:
    SkyloFixture();
    ~SkyloFixture() override;

    Skylo &create();
    // create() and initialStart().
    Skylo &start();
    // The interface path the device-notification port gives module interface nInterface.
    static QString cameraInterface(int nInterface);
    int storedModuleCount() const;

    platform::RecordingTrayBalloons balloons;
    TableWindowFinder finder;

    // What the main window got from the factories.
    platform::FakeKeyboardHook *hook = nullptr;
    bool hookPresent = true;
    QPointer<platform::FakeGlobalShortcut> shortcut;
    platform::ServiceInstall<KeyboardHookFactory> hookFactoryInstall;
    platform::ServiceInstall<platform::GlobalShortcutFactory> shortcutFactoryInstall;
    QStringList log;

    std::unique_ptr<Skylo> window;
};
