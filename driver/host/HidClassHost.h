#pragma once
// Plays the HID class for hidvane over uhid: the driver runs in the framework stand-in, and the
// kernel's HID core sees a real HID device. Reads wait in the driver's queue as the HID class keeps
// them; each output report written to the device's hidraw node becomes a driver write, so the
// written bytes come back as the next input report; feature get/set go to the driver's handlers.

#include "driver/framework/SimFramework.h"
#include "driver/host/HostSettings.h"
#include "driver/host/ReportLayout.h"
#include "driver/host/UhidEvent.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <string>

namespace uhidhost {

class HidClassHost
{
public:
    // `uhidFd` is /dev/uhid or anything that speaks its events (the host does not own it). The host's
    // own lines go to `log` (nullptr: nowhere), the driver's debug lines to `debugLog`.
    HidClassHost(int uhidFd, const HostSettings &settings, FILE *log, FILE *debugLog = nullptr);
    ~HidClassHost();
    HidClassHost(const HidClassHost &) = delete;
    HidClassHost &operator=(const HidClassHost &) = delete;

    // Starts the driver, asks it what the HID class asks, creates the uhid device and holds reads.
    bool start(std::string *error);

    enum class Step
    {
        Handled,
        Refused, // a malformed, truncated or unknown event: logged and dropped
        Closed,  // the other side went away
        Failed,  // reading failed
    };
    // Reads and serves one event.
    Step handleEvent();
    // Serves events until `stopFd` becomes readable or the uhid side closes; then stops.
    // Returns 0 after a clean stop.
    int run(int stopFd);
    // Destroys the uhid device and removes the driver's device (its held reads are cancelled).
    void stop();

    static constexpr int kHeldReads = 2;
    int refusedEvents() const { return m_nRefused; }
    const CreateParams &created() const { return m_created; }
    wdfsim::Framework &framework() { return m_framework; }

private:
    struct HeldRead
    {
        Bytes buffer;
        uint64_t id = 0;
        bool refused = false; // failed as it was sent: not sent again
    };
    struct Done
    {
        HeldRead *read;
        NTSTATUS status;
        ULONG_PTR information;
    };

    std::string startFailure(NTSTATUS status) const;
    NTSTATUS call(ULONG code, void *userBuffer, ULONG outLen, ULONG inLen, void *type3,
                  ULONG_PTR *information);
    bool queryString(uintptr_t id, std::string *out);
    void holdRead(HeldRead *read);
    void serveCompletedReads();
    bool send(const Bytes &event);
    void onOutput(const Event &event);
    void onGetReport(const Event &event);
    void onSetReport(const Event &event);
    void note(const char *format, ...) __attribute__((format(printf, 2, 3)));

    int m_nFd;
    FILE *m_pLog;
    // What start needs to say in words why the driver refused the settings.
    bool m_bHasDescriptor;
    uint32_t m_nReadFromRegistry; // 0 when absent: both keep the built-in descriptor
    size_t m_nDescriptorSize;
    wdfsim::Framework m_framework;
    CreateParams m_created;
    ReportLayout m_layout;
    HeldRead m_reads[kHeldReads];
    std::shared_ptr<std::deque<Done>> m_pDone;
    bool m_bCreated = false;
    bool m_bStopping = false;
    int m_nRefused = 0;
};

} // namespace uhidhost
