// The uhid host's memory over a long echo run: every iteration is one output report written by the
// kernel's side and echoed back as an input report. The counters give the framework records the host
// holds at the end and its resident size after the first few reports and after the whole run; the
// target is no growth however many reports it serves.
#include "driver/host/HidClassHost.h"

#include <benchmark/benchmark.h>

#include <linux/uhid.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

constexpr int kFirstReports = 16;

double residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / 1024.0;
}

void BM_HostEchoMemory(benchmark::State &state)
{
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    const int kernel = sv[0];
    {
        uhidhost::HidClassHost host(sv[1], uhidhost::HostSettings(), nullptr);
        std::string error;
        uhidhost::Bytes event(uhidhost::uhidEventSize());
        if (!host.start(&error) || ::recv(kernel, event.data(), event.size(), 0) <= 0) {
            state.SkipWithError(error.c_str());
        } else {
            uhidhost::Bytes report(static_cast<size_t>(state.range(0)), 0x5A);
            report[0] = 1;
            const uhidhost::Bytes output =
                uhidhost::encodeOutput(report.data(), report.size(), UHID_OUTPUT_REPORT);
            bool echoed = true;
            auto echo = [&] {
                echoed = echoed && ::send(kernel, output.data(), output.size(), 0) > 0 &&
                         host.handleEvent() == uhidhost::HidClassHost::Step::Handled &&
                         ::recv(kernel, event.data(), event.size(), 0) > 0;
            };
            for (int i = 0; i < kFirstReports; ++i)
                echo();
            const double first = residentKiB();
            for (auto _ : state)
                echo();
            const double last = residentKiB();
            if (!echoed)
                state.SkipWithError("a report was not echoed");
            wdfsim::Framework &fw = host.framework();
            state.counters["held_records"] = double(fw.completions().size() + fw.logLines().size());
            state.counters["rss_first_kib"] = first;
            state.counters["rss_last_kib"] = last;
            state.counters["rss_growth_kib"] = last - first;
        }
    }
    ::close(sv[0]);
    ::close(sv[1]);
}

} // namespace

// A touch-sized report and a larger one; 100 000 reports each.
BENCHMARK(BM_HostEchoMemory)->Arg(6)->Arg(64)->Iterations(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
