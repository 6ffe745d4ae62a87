#pragma once

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QSet>

#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

// A /dev/uinput served by umockdev: it answers the set-up ioctls, records what each opened
// device declared and decodes every event written to it. The test binary runs under
// umockdev-wrapper.
namespace testsupport {

struct UinputEvent
{
    int type;
    int code;
    int value;
    bool operator==(const UinputEvent &o) const
    {
        return type == o.type && code == o.code && value == o.value;
    }
};

struct UinputDeviceLog
{
    QByteArray name;
    int bustype = 0;
    QSet<int> eventTypes;
    QSet<int> keys;
    QSet<int> properties;
    QMap<int, QPair<int, int>> absRange; // code -> (minimum, maximum)
    bool created = false;
    bool destroyed = false;
    std::vector<std::vector<UinputEvent>> writes; // one entry per write call
};

class FakeUinput
{
public:
    FakeUinput();
    ~FakeUinput();
    FakeUinput(const FakeUinput &) = delete;
    FakeUinput &operator=(const FakeUinput &) = delete;

    bool isReady() const { return m_bReady; }
    // UI_DEV_CREATE fails from now on.
    void setCreateFails(bool fails);
    // The devices in the order they were opened.
    std::vector<UinputDeviceLog> devices() const;
    const char *node() const { return "/dev/uinput"; }

private:
    static int onIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self);
    static int onWrite(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self);
    static void onVanished(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self);
    UinputDeviceLog &deviceOf(UMockdevIoctlClient *client);

    UMockdevTestbed *m_pTestbed = nullptr;
    UMockdevIoctlBase *m_pHandler = nullptr;
    bool m_bReady = false;
    mutable QMutex m_mutex;
    bool m_bCreateFails = false;
    QMap<UMockdevIoctlClient *, int> m_clientIndex;
    std::vector<UinputDeviceLog> m_devices;
};

} // namespace testsupport
