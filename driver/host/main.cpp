// hidvane-host: serves the hidvane driver as a HID device through /dev/uhid until SIGINT or SIGTERM.
//   hidvane-host [--settings FILE] [--device PATH] [--debug]
// --debug shows the driver's debug output, as a kernel debugger would.

#include "driver/host/HidClassHost.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {
int g_stopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    // Nothing to do about a full pipe: one byte in it is enough.
    ssize_t ignored = ::write(g_stopPipe[1], &byte, 1);
    (void)ignored;
}

int usage()
{
    std::fprintf(stderr, "usage: hidvane-host [--settings FILE] [--device PATH] [--debug]\n");
    return 2;
}
} // namespace

int main(int argc, char **argv)
{
    std::string settingsPath;
    std::string devicePath = "/dev/uhid";
    bool debug = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--debug")
            debug = true;
        else if ((arg == "--settings" || arg == "--device") && i + 1 < argc)
            (arg == "--settings" ? settingsPath : devicePath) = argv[++i];
        else
            return usage();
    }

    uhidhost::HostSettings settings;
    std::string error;
    if (!settingsPath.empty() && !uhidhost::loadHostSettings(settingsPath, &settings, &error)) {
        std::fprintf(stderr, "hidvane-host: %s\n", error.c_str());
        return 1;
    }

    const int fd = ::open(devicePath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "hidvane-host: %s: %s\n", devicePath.c_str(), std::strerror(errno));
        return 1;
    }
    if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "hidvane-host: pipe: %s\n", std::strerror(errno));
        return 1;
    }
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    int result;
    {
        uhidhost::HidClassHost host(fd, settings, stderr, debug ? stderr : nullptr);
        if (!host.start(&error)) {
            std::fprintf(stderr, "hidvane-host: %s\n", error.c_str());
            result = 1;
        } else {
            result = host.run(g_stopPipe[0]);
        }
    }
    ::close(fd);
    return result;
}
