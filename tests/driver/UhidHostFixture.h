/*
 * Gives host tests a connected socket pair in place of the device node: the test keeps m_kernel
 * and the host is built on m_owner. A typical test starts the host, takes the UHID_CREATE2 event
 * that starting writes, then sends encoded events and has the host handle them on the same thread,
 * so an answer is already queued when the test looks. Reading an event consumes it, so events must
 * be taken in the order written.
 */
#pragma once
// Plays the kernel's side of /dev/uhid over a socket pair for the host.

#include "driver/host/HidClassHost.h"

#include <gtest/gtest.h>
#include <linux/input.h>
#include <linux/uhid.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

using uhidhost::Bytes;

// A touch digitizer's descriptor with input report 1, output report 1 (5 bytes), feature report 8
// (maximum contact count, 1 byte) and feature report 7 (input mode and device index, 2 bytes).
inline const Bytes &touchDescriptor()
{
    static const Bytes d = {
        0x05, 0x0D, 0x09, 0x04, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x22, 0xA1, 0x02, 0x09, 0x42, 0x15, 0x00, 0x25,
        0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02, 0x95, 0x07, 0x81, 0x03, 0x05, 0x01, 0x09, 0x30, 0x26, 0xFF,
        0x7F, 0x75, 0x10, 0x95, 0x01, 0x81, 0x02, 0xC0, 0x06, 0x00, 0xFF, 0x09, 0x01, 0x75, 0x08, 0x95, 0x05,
        0x91, 0x02, 0x85, 0x08, 0x05, 0x0D, 0x09, 0x55, 0x25, 0x0A, 0x75, 0x08, 0x95, 0x01, 0xB1, 0x02, 0xC0,
        0x05, 0x0D, 0x09, 0x0E, 0xA1, 0x01, 0x85, 0x07, 0x09, 0x52, 0x15, 0x00, 0x25, 0x0A, 0x75, 0x08, 0x95,
        0x01, 0xB1, 0x02, 0x09, 0x53, 0x25, 0x0A, 0x75, 0x08, 0x95, 0x01, 0xB1, 0x02, 0xC0};
    return d;
}

inline const Bytes &builtInDescriptor()
{
    static const Bytes d = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x01,
                            0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01, 0xB1, 0x00,
                            0x09, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x00, 0xC0};
    return d;
}

inline uhidhost::HostSettings touchSettings()
{
    uhidhost::HostSettings s;
    // With readFromRegistry at 1 the driver needs the descriptor below as well; without one it
    // does not start, as DriverThatDoesNotStartCreatesNothing shows.
    s.hasReadFromRegistry = true;
    s.readFromRegistry = 1;
    s.hasReportDescriptor = true;
    s.reportDescriptor = touchDescriptor();
    return s;
}

class UhidHostFixture : public ::testing::Test
{
protected:
    int m_kernel = -1;
    int m_owner = -1;
    std::unique_ptr<uhidhost::HidClassHost> m_host;

    void SetUp() override
    {
        int sv[2];
        // SOCK_SEQPACKET keeps message boundaries, so one send arrives as one event of exactly
        // that length; on a byte stream, a truncated event would run into the next.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
        m_kernel = sv[0];
        m_owner = sv[1];
    }

    void TearDown() override
    {
        if (m_host) {
            // Read before the reset, since the framework is reached through the host; the host
            // then goes while m_owner is still open.
            EXPECT_EQ(m_host->framework().violations(), std::vector<std::string>());
            m_host.reset();
        }
        // A test that closed this end itself sets it to -1, which prevents a second close.
        if (m_kernel >= 0)
            ::close(m_kernel);
        ::close(m_owner);
    }

    void startHost(const uhidhost::HostSettings &settings)
    {
        m_host.reset(new uhidhost::HidClassHost(m_owner, settings, nullptr));
        std::string error;
        ASSERT_TRUE(m_host->start(&error)) << error;
    }

    // What the host wrote, if anything is there now (it writes before it returns).
    bool nextOwnerEvent(uhidhost::Event *event, int timeoutMs = 0)
    {
        pollfd p{m_kernel, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1)
            return false;
        Bytes buffer(uhidhost::uhidEventSize());
        const ssize_t n = ::recv(m_kernel, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n <= 0)
            return false;
        // A failed decode is recorded but still returns true: a message was there and has been
        // consumed.
        EXPECT_EQ(uhidhost::decodeOwnerEvent(buffer.data(), static_cast<size_t>(n), event),
                  uhidhost::Decode::Ok);
        return true;
    }

    uhidhost::Event expectOwnerEvent(uint32_t type, int timeoutMs = 0)
    {
        uhidhost::Event event;
        EXPECT_TRUE(nextOwnerEvent(&event, timeoutMs)) << "no event of type " << type;
        EXPECT_EQ(event.type, type);
        return event;
    }

    void kernelSends(const Bytes &event)
    {
        ASSERT_EQ(::send(m_kernel, event.data(), event.size(), 0), static_cast<ssize_t>(event.size()));
    }

    uhidhost::HidClassHost::Step kernelSendsAndHostServes(const Bytes &event)
    {
        kernelSends(event);
        return m_host->handleEvent();
    }
};
