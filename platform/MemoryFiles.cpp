#include "platform/MemoryFiles.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

MemfdFiles g_memfdFiles;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

int MemfdFiles::create(const QByteArray &bytes, QString *error)
{
    const int fd = memfd_create("plenvar", MFD_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errnoText(errno);
        return -1;
    }
    // A size limit or a lack of memory can stop the writing part way: only the whole counts.
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int writeError = n < 0 ? errno : EIO;
            ::close(fd);
            if (error)
                *error = errnoText(writeError);
            return -1;
        }
        done += n;
    }
    return fd;
}

QString MemfdFiles::name(int handle) const
{
    return QStringLiteral("/proc/self/fd/%1").arg(handle);
}

void MemfdFiles::close(int handle)
{
    if (handle >= 0)
        ::close(handle);
}

Service<MemoryFiles> memoryFiles{[]() -> MemoryFiles * { return &g_memfdFiles; }};

} // namespace platform
