#pragma once

#include "CamSimBus.h"
#include "CamSimModule.h"
#include "EventLoopWait.h"
#include "FakeTime.h"
#include "device/CamDevCtrl.h"
#include "foundation/ConfigFileRW.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>

// Readable QString (and QStringList) values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// A packet buffer holding the given bytes, zeros behind.
inline CamPacket packetOf(const QByteArray &bytes)
{
    CamPacket p;
    p.clear();
    std::memcpy(p.bytes, bytes.constData(), static_cast<size_t>(qMin(bytes.size(), kCamPacketSize)));
    return p;
}

// Throws away what a module still has queued on 0x83 (what a reply wait left behind).
inline void drainIn(camsim::CamSimModule &m)
{
    QByteArray p;
    int n;
    while (m.takeIn(kEpIn, p, n, 0)) {
    }
}

// A device link on simulated modules with fake time. Modules are added before open().
class CamDevFixture : public ::testing::Test
{
protected:
    CamDevFixture() : sleeper(&clock) {}

    ~CamDevFixture() override
    {
        link.reset(); // stops loops and closes before the bus goes
    }

    camsim::CamSimModule &addModule(const QByteArray &serial)
    {
        modules.push_back(std::make_unique<camsim::CamSimModule>(serial));
        bus.addModule(modules.back().get());
        return *modules.back();
    }

    CamDevCtrl &createLink()
    {
        link = std::make_unique<CamDevCtrl>(&config);
        QObject::connect(link.get(), &CamDevCtrl::sigSetFWVersion,
                         [this](const QString &v, int n) { config.setDeviceVersion(n, v); });
        return *link;
    }

    // Discovery and command mode, as the controller does it at connection.
    CamDevCtrl &open()
    {
        createLink();
        link->GetNumberOfCameraDevices();
        link->UpdateCameraInfo();
        link->openDevices();
        return *link;
    }

    // Runs the event loop until pred holds; false after a generous real-time guard.
    static bool waitFor(const std::function<bool()> &pred, int guardMs = 10000)
    {
        return testsupport::waitFor(pred, guardMs);
    }

    testsupport::FakeClock clock;
    testsupport::FakeSleeper sleeper;
    ConfigFileRW config;
    camsim::CamSimBus bus;
    std::vector<std::unique_ptr<camsim::CamSimModule>> modules;
    std::unique_ptr<CamDevCtrl> link;
};
