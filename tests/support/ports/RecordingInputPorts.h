/*
 * Declares recorders for the touch, mouse and window ports, which a test creates, sets up and
 * later questions about the calls they received. Setters fix what the overridden calls will
 * answer, those calls fill the logs, and the const getters hand the logs out by value. Every
 * recorder pairs its state with one mutex and ends with an install member, whose place in the
 * member order matters.
 */
#pragma once

#include "platform/input/InputPorts.h"

#include <QMap>
#include <QMutex>
#include <QPoint>

#include <vector>

// Ports that record what the injector asked of the system. Each installs itself while it
// lives; reading is safe once the threads that drove the port are done.
namespace testsupport {

class RecordingTouchPort : public platform::TouchPort
{
public:
    struct Injection
    {
        // The number the caller passed, which may exceed the 10 records kept.
        int count;
        platform::TouchContactRecord records[10];
    };

    RecordingTouchPort();
    ~RecordingTouchPort() override;

    void setAvailable(bool available) { m_bAvailable = available; }
    void setInitializeResult(bool ok) { m_bInitializeResult = ok; }

    bool isAvailable() override { return m_bAvailable; }
    bool initialize(int maxContacts) override;
    bool inject(const platform::TouchContactRecord *records, int count) override;

    std::vector<int> initializeCalls() const;
    std::vector<Injection> injections() const;
    // Keeps the storage, so a long run records without allocating.
    void clear();
    void reserve(size_t injections);

private:
    // Mutable so that the const getters can lock it.
    mutable QMutex m_mutex;
    bool m_bAvailable = true;
    bool m_bInitializeResult = true;
    std::vector<int> m_initializeCalls;
    std::vector<Injection> m_injections;
    // Keep this last. Members are built in order and destroyed in reverse, so the mutex and logs
    // exist before the port is installed and outlive its installation.
    platform::ServiceInstall<platform::TouchPort> m_sInstall;
};

class RecordingMousePort : public platform::MousePort
{
public:
    RecordingMousePort();
    ~RecordingMousePort() override;

    void setOpenResult(bool ok) { m_bOpenResult = ok; }
    bool open() override;
    bool send(const platform::MouseEvent *events, int count) override;

    // Counts failed opens too, since open() increments before it returns the preset result.
    int openCalls() const { return m_nOpenCalls; }
    std::vector<platform::MouseEvent> events() const;
    void clear();

private:
    mutable QMutex m_mutex;
    bool m_bOpenResult = true;
    int m_nOpenCalls = 0;
    std::vector<platform::MouseEvent> m_events;
    platform::ServiceInstall<platform::MousePort> m_sInstall;
};

class RecordingWindowPort : public platform::WindowPort
{
public:
    // postMessage fills this from a brace list, so the order of the members must match its
    // arguments.
    struct Message
    {
        platform::WindowHandle window;
        quint32 message;
        quintptr wParam;
        qintptr lParam;
    };

    RecordingWindowPort();
    ~RecordingWindowPort() override;

    void setVisible(platform::WindowHandle window, bool visible);
    void setMinimized(platform::WindowHandle window, bool minimized);
    // The cursor and the window under it; no window at first.
    void setCursor(const QPoint &pos, platform::WindowHandle window);
    void setProperty(platform::WindowHandle window, quintptr value);

    bool postMessage(platform::WindowHandle window, quint32 message, quintptr wParam,
                     qintptr lParam) override;
    bool isVisible(platform::WindowHandle window) override;
    bool isMinimized(platform::WindowHandle window) override;
    bool cursorPos(QPoint &pos) override;
    platform::WindowHandle windowAt(const QPoint &pos) override;
    quintptr property(platform::WindowHandle window, const char *name) override;

    std::vector<Message> messages() const;
    int propertyReads() const;
    void clear();

private:
    mutable QMutex m_mutex;
    // A window missing from these maps reads as hidden, not minimized, or with property 0.
    QMap<platform::WindowHandle, bool> m_visible;
    QMap<platform::WindowHandle, bool> m_minimized;
    QMap<platform::WindowHandle, quintptr> m_property;
    QPoint m_ptCursor;
    platform::WindowHandle m_hCursorWindow = 0;
    // Counts property() calls for whatever name; clear() does not reset it.
    int m_nPropertyReads = 0;
    std::vector<Message> m_messages;
    platform::ServiceInstall<platform::WindowPort> m_sInstall;
};

} // namespace testsupport
