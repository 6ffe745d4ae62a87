/*
 * Backs three input ports with recorders that stand in for the system, so that a caller's requests
 * can be inspected afterwards. Constructing a recorder hands it to the matching platform service
 * slot. From then on the overridden calls append their arguments to a log or answer from values
 * set beforehand, and the getters return copies of the log. Each method here takes the recorder's
 * mutex for its whole body, so a copy never catches an append half done.
 */
#include "RecordingInputPorts.h"

#include "platform/input/InputPorts.h"

#include <QByteArray>

#include <algorithm>

namespace testsupport {

RecordingTouchPort::RecordingTouchPort() : m_sInstall(platform::touchPort.install(this))
{
}

RecordingTouchPort::~RecordingTouchPort() = default;

bool RecordingTouchPort::initialize(int maxContacts)
{
    QMutexLocker lock(&m_mutex);
    m_initializeCalls.push_back(maxContacts);
    return m_bInitializeResult;
}

bool RecordingTouchPort::inject(const platform::TouchContactRecord *records, int count)
{
    QMutexLocker lock(&m_mutex);
    // Value-initialised, so the slots past the copied records do not hold leftover stack data.
    Injection injection = {};
    injection.count = count;
    // The array holds 10 records but count keeps the number asked for. With count 12, ten records
    // are copied and count still reads 12, so do not use it unchecked as a loop bound.
    std::copy(records, records + std::min(count, 10), injection.records);
    m_injections.push_back(injection);
    return true;
}

std::vector<int> RecordingTouchPort::initializeCalls() const
{
    QMutexLocker lock(&m_mutex);
    return m_initializeCalls;
}

std::vector<RecordingTouchPort::Injection> RecordingTouchPort::injections() const
{
    QMutexLocker lock(&m_mutex);
    return m_injections;
}

void RecordingTouchPort::clear()
{
    QMutexLocker lock(&m_mutex);
    // Drops the injections only; the recorded initialize calls stay.
    m_injections.clear();
}

void RecordingTouchPort::reserve(size_t injections)
{
    QMutexLocker lock(&m_mutex);
    m_injections.reserve(injections);
}

RecordingMousePort::RecordingMousePort() : m_sInstall(platform::mousePort.install(this))
{
}

RecordingMousePort::~RecordingMousePort() = default;

bool RecordingMousePort::open()
{
    QMutexLocker lock(&m_mutex);
    ++m_nOpenCalls;
    return m_bOpenResult;
}

bool RecordingMousePort::send(const platform::MouseEvent *events, int count)
{
    QMutexLocker lock(&m_mutex);
    // Batches are joined into one flat list: a send of 2 events and then one of 3 leaves 5, with
    // no mark between them.
    m_events.insert(m_events.end(), events, events + count);
    return true;
}

std::vector<platform::MouseEvent> RecordingMousePort::events() const
{
    QMutexLocker lock(&m_mutex);
    return m_events;
}

void RecordingMousePort::clear()
{
    QMutexLocker lock(&m_mutex);
    m_events.clear();
}

RecordingWindowPort::RecordingWindowPort() : m_sInstall(platform::windowPort.install(this))
{
}

RecordingWindowPort::~RecordingWindowPort() = default;

void RecordingWindowPort::setVisible(platform::WindowHandle window, bool visible)
{
    QMutexLocker lock(&m_mutex);
    m_visible[window] = visible;
}

void RecordingWindowPort::setMinimized(platform::WindowHandle window, bool minimized)
{
    QMutexLocker lock(&m_mutex);
    m_minimized[window] = minimized;
}

void RecordingWindowPort::setCursor(const QPoint &pos, platform::WindowHandle window)
{
    QMutexLocker lock(&m_mutex);
    m_ptCursor = pos;
    m_hCursorWindow = window;
}

void RecordingWindowPort::setProperty(platform::WindowHandle window, quintptr value)
{
    QMutexLocker lock(&m_mutex);
    m_property[window] = value;
}

bool RecordingWindowPort::postMessage(platform::WindowHandle window, quint32 message, quintptr wParam,
                                      qintptr lParam)
{
    QMutexLocker lock(&m_mutex);
    m_messages.push_back({window, message, wParam, lParam});
    return true;
}

bool RecordingWindowPort::isVisible(platform::WindowHandle window)
{
    QMutexLocker lock(&m_mutex);
    // value() does not insert, so asking about an unknown window leaves the map as it was and
    // answers false.
    return m_visible.value(window, false);
}

bool RecordingWindowPort::isMinimized(platform::WindowHandle window)
{
    QMutexLocker lock(&m_mutex);
    return m_minimized.value(window, false);
}

bool RecordingWindowPort::cursorPos(QPoint &pos)
{
    QMutexLocker lock(&m_mutex);
    pos = m_ptCursor;
    return true;
}

platform::WindowHandle RecordingWindowPort::windowAt(const QPoint &pos)
{
    QMutexLocker lock(&m_mutex);
    // Only the exact cursor point hits a window; a point one pixel away gives 0.
    return pos == m_ptCursor ? m_hCursorWindow : 0;
}

quintptr RecordingWindowPort::property(platform::WindowHandle window, const char *name)
{
    QMutexLocker lock(&m_mutex);
    ++m_nPropertyReads;
    // The read was counted before the name is compared, so other names count too. QByteArray makes
    // this a comparison of text, not of pointers.
    return QByteArray(name) == "MicrosoftTabletPenServiceProperty" ? m_property.value(window, 0) : 0;
}

std::vector<RecordingWindowPort::Message> RecordingWindowPort::messages() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages;
}

int RecordingWindowPort::propertyReads() const
{
    QMutexLocker lock(&m_mutex);
    return m_nPropertyReads;
}

void RecordingWindowPort::clear()
{
    QMutexLocker lock(&m_mutex);
    // Window states, cursor, properties and the read count survive a clear.
    m_messages.clear();
}

} // namespace testsupport
