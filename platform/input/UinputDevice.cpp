/*
 * Drives one uinput descriptor through its life: open() claims the node, the enable calls declare
 * event types, codes and axis ranges, create() turns them into a kernel device, and write() passes
 * encoded batches to it. The declarations must come before create(). The descriptor, the created
 * flag and the two event-type flags belong together, and close() resets all four, so one object
 * can be opened again.
 */
#include "platform/input/UinputDevice.h"

#include <QDebug>

#include <linux/uinput.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

static_assert(sizeof(input_event) == platform::UinputEventBuffer::kEventSize, "64-bit input_event layout");

namespace platform {

UinputDevice::~UinputDevice()
{
    close();
}

bool UinputDevice::nodeWritable(const char *node)
{
    int fd = ::open(node, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool UinputDevice::open(const char *node)
{
    close();
    m_nFd = ::open(node, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_nFd < 0) {
        qDebug() << "UinputDevice::open() -" << node << "failed:" << std::strerror(errno);
        return false;
    }
    return ioctl(m_nFd, UI_SET_EVBIT, EV_SYN) == 0;
}

bool UinputDevice::enableType(int type)
{
    return m_nFd >= 0 && ioctl(m_nFd, UI_SET_EVBIT, type) == 0;
}

bool UinputDevice::enableKey(int code)
{
    // EV_KEY is declared once, with the first key; m_bKeyType can be true only while the
    // descriptor is open, so the ioctl below needs no check of its own.
    if (!m_bKeyType && !(m_bKeyType = enableType(EV_KEY)))
        return false;
    return ioctl(m_nFd, UI_SET_KEYBIT, code) == 0;
}

bool UinputDevice::enableProperty(int property)
{
    return m_nFd >= 0 && ioctl(m_nFd, UI_SET_PROPBIT, property) == 0;
}

bool UinputDevice::enableAbs(int code, int minimum, int maximum)
{
    if (!m_bAbsType && !(m_bAbsType = enableType(EV_ABS)))
        return false;
    if (ioctl(m_nFd, UI_SET_ABSBIT, code) != 0)
        return false;
    uinput_abs_setup setup;
    std::memset(&setup, 0, sizeof setup);
    setup.code = static_cast<__u16>(code);
    setup.absinfo.minimum = minimum;
    setup.absinfo.maximum = maximum;
    return ioctl(m_nFd, UI_ABS_SETUP, &setup) == 0;
}

bool UinputDevice::create(const char *name)
{
    if (m_nFd < 0)
        return false;
    uinput_setup setup;
    std::memset(&setup, 0, sizeof setup);
    setup.id.bustype = BUS_VIRTUAL;
    // Copying one byte less than the field holds keeps a zero from memset as terminator; a longer
    // name is cut.
    std::strncpy(setup.name, name, UINPUT_MAX_NAME_SIZE - 1);
    if (ioctl(m_nFd, UI_DEV_SETUP, &setup) != 0 || ioctl(m_nFd, UI_DEV_CREATE) != 0) {
        qDebug() << "UinputDevice::create() -" << name << "failed:" << std::strerror(errno);
        close();
        return false;
    }
    m_bCreated = true;
    return true;
}

bool UinputDevice::write(const UinputEventBuffer &events)
{
    if (!m_bCreated || events.count() == 0)
        return false;
    ssize_t written = ::write(m_nFd, events.bytes(), static_cast<size_t>(events.byteCount()));
    // A short write counts as failure, just like -1.
    return written == events.byteCount();
}

void UinputDevice::close()
{
    if (m_nFd < 0)
        return;
    if (m_bCreated)
        ioctl(m_nFd, UI_DEV_DESTROY);
    ::close(m_nFd);
    m_nFd = -1;
    m_bCreated = false;
    // The next descriptor starts with no event types declared, so both must be declared anew.
    m_bKeyType = false;
    m_bAbsType = false;
}

} // namespace platform
