#pragma once

#include "FakeDisplaySource.h"
#include "RecordingInputPorts.h"
#include "TempDataFolder.h"
#include "control/TouchFramePipeline.h"
#include "foundation/ConfigFileRW.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <initializer_list>
#include <map>
#include <memory>

namespace touchtest {

constexpr platform::WindowHandle kPartner = 0x4711;

struct Rec
{
    int x, y, size;
};

// Touch records as a module sends them: 16-bit little-endian x, y, size.
QByteArray packet(std::initializer_list<Rec> records);

// A contact as one injection left it.
struct Contact
{
    int x, y;
    quint32 flags;
};
std::map<int, Contact> contactsOf(const testsupport::RecordingTouchPort::Injection &injection);

// A pipeline on recording ports and two 4800 x 3000 pixel displays side by side, so that
// merged sensor units and screen pixels coincide.
class PipelineTest : public ::testing::Test
{
protected:
    enum Output
    {
        kRaw,
        kSmoothed
    };

    void start(int modules, Output output = kRaw, bool touchInjection = true);
    void send(int module, std::initializer_list<Rec> records);
    void sendBytes(int module, const QByteArray &payload, int length);
    // The contacts in contact (down or updated) after the last injection.
    std::map<int, Contact> lastContacts() const;

    testsupport::TempDataFolder m_folder;
    testsupport::FakeDisplaySource m_displays;
    testsupport::RecordingTouchPort m_touch;
    testsupport::RecordingMousePort m_mouse;
    testsupport::RecordingWindowPort m_windows;
    std::unique_ptr<ConfigFileRW> m_config;
    std::unique_ptr<TouchFramePipeline> m_pipeline;
};

} // namespace touchtest
