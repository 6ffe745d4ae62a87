// hidvane-host itself, run as a user runs it: settings it cannot use are refused in words on
// standard error, without --debug, with a non-zero exit and no device made.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/securebits.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct HostRun
{
    int exitCode = -1;
    std::string output; // standard error and standard output together
};

// `device` is a regular file standing in for /dev/uhid: whatever uhid events the host writes stay in
// it. Run by root, the host keeps root's uid but not its power to read any file, so that a file of
// mode 000 is as unreadable to it as to everyone else.
HostRun runHost(const std::string &settings, const std::string &device)
{
    HostRun run;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return run;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        // Root's capabilities are not given again at exec.
        if (::geteuid() == 0 &&
            ::prctl(PR_SET_SECUREBITS, SECBIT_NOROOT | SECBIT_NOROOT_LOCKED, 0, 0, 0) != 0) {
            static const char why[] = "the test cannot take root's read override away here\n";
            ssize_t ignored = ::write(STDERR_FILENO, why, sizeof why - 1);
            (void)ignored;
            ::_exit(126);
        }
        ::execl(HIDVANE_HOST, "hidvane-host", "--settings", settings.c_str(), "--device", device.c_str(),
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    for (;;) {
        // It answers at once; the time-out only bounds a host that waits on its settings.
        pollfd p{out[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, 30000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            ::kill(pid, SIGKILL);
            run.output += "(no end)";
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        run.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

std::string descriptorOf(size_t length)
{
    std::string bytes;
    for (size_t i = 0; i < length; ++i)
        bytes += i + 1 < length ? "C0 " : "C0";
    return "ReadFromRegistry = 1\nMyReportDescriptor = " + bytes + "\n";
}

class HostProgram : public ::testing::Test
{
protected:
    std::filesystem::path m_dir;

    void SetUp() override
    {
        char dir[] = "/tmp/hidvane-host-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
    }

    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string write(const std::string &name, const std::string &text)
    {
        const std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::string device(const std::string &name) { return write(name + ".uhid", std::string()); }
};

} // namespace

TEST_F(HostProgram, RefusesSettingsItCannotUseInWords)
{
    const std::string directory = (m_dir / "settings.d").string();
    ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);
    const std::string fifo = (m_dir / "settings.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string unreadable = write("unreadable.ini", descriptorOf(31));
    ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
    const std::string missing = (m_dir / "missing.ini").string();
    // The start of a program file, taken for the settings by mistake.
    static const char elf[] = "\x7f"
                              "ELF\x02\x01\x01\0\0\xff\xfe=\x03\n";
    const std::string garbage = write("garbage.ini", std::string(elf, sizeof elf - 1));

    const struct
    {
        const char *name;
        std::string settings;
        std::string message;
    } cases[] = {
        {"directory", directory, directory + ": is a directory, not a settings file"},
        {"fifo", fifo, fifo + ": is not a regular file"},
        {"missing", missing, missing + ": cannot open the settings file: No such file or directory"},
        {"unreadable", unreadable, unreadable + ": cannot open the settings file: Permission denied"},
        {"garbage", garbage,
         garbage + ": line 1: unknown value \"\\x7fELF\\x02\\x01\\x01\\x00\\x00\\xff\\xfe\""},
        {"registry flag without descriptor", write("flag.ini", "ReadFromRegistry = 1\n"),
         "the settings give ReadFromRegistry = 1 but no MyReportDescriptor"},
        {"empty descriptor", write("empty.ini", "ReadFromRegistry = 1\nMyReportDescriptor =\n"),
         "a report descriptor of 0 bytes: uhid takes 1 to 4096"},
        // Its length would wrap to 31 in the HID descriptor's 16 bits.
        {"descriptor of 65567 bytes", write("huge.ini", descriptorOf(65567)),
         "a report descriptor of 65567 bytes: uhid takes 1 to 4096"},
        {"descriptor of 4097 bytes", write("long.ini", descriptorOf(4097)),
         "a report descriptor of 4097 bytes: uhid takes 1 to 4096"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string uhid = device(c.name);
        const HostRun run = runHost(c.settings, uhid);
        EXPECT_EQ(run.output, "hidvane-host: " + c.message + "\n");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(std::filesystem::file_size(uhid), 0u) << "a device was made";
    }
}

TEST_F(HostProgram, MakesTheDeviceOfUsableSettings)
{
    // What the refusals above are told from: the same run with settings it can use.
    const std::string uhid = device("good");
    const HostRun run = runHost(write("good.ini", descriptorOf(31)), uhid);
    EXPECT_NE(run.output.find("hidvane-host: created \"Quorlen Touchvane\" dddd:0001 with a 31-byte report"),
              std::string::npos)
        << run.output;
    // The file stands for a uhid that closes at once: the host stops cleanly.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_GT(std::filesystem::file_size(uhid), 0u);
}
