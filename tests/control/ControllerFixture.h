#pragma once

#include "SystemRig.h"
#include "control/skylomaincontrol.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/LanguageData.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// A controller under a plain main window, on simulated camera modules, with fake time,
// a fake display list, recording input ports and message boxes answered at once.
class ControllerFixture : public ::testing::Test, protected testsupport::SystemRig
{
protected:
    ControllerFixture();
    ~ControllerFixture() override;

    // A module with firmware major.minor; calibrated ones hold a 1920 by 1080 window.
    camsim::CamSimModule &addModule(const QByteArray &serial, bool calibrated = true, int major = 51,
                                    int minor = 10);
    skylomaincontrol &create();
    skylomaincontrol &connectModules();
    // Runs the event loop until pred holds; false after a generous real-time guard.
    static bool waitFor(const std::function<bool()> &pred, int guardMs = 10000);
    bool waitVisible() const;

    std::unique_ptr<ConfigFileRW> config;
    LanguageData lang;
    QWidget mainWindow;
    std::unique_ptr<skylomaincontrol> ctl;
};
