/*
 * Checks the entry that turns send calls into window messages for one handler. Most tests send
 * through m_sEntry and compare what the attached recorder kept; others set their own handler to
 * look at the raw message or to replace it during the call. The last tests cover the limits:
 * foreign native events, a handler whose context is gone, and a handler that removes itself.
 */
#include "platform/shell/WindowMessageEntry.h"
#include "WindowMessageRecorder.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// One row of the table: the call to make and the message fields that the recorder must then hold.
// sName only labels a failure.
struct SentCase
{
    const char *sName;
    std::function<bool(WindowMessageEntry &)> fnSend;
    quint32 nMessage;
    quintptr nWParam;
    QString sInterfaceName;
};

class WindowMessageEntryTest : public ::testing::Test
{
protected:
    void SetUp() override { m_sRecorder.attach(m_sEntry, &m_sContext); }

    WindowMessageEntry m_sEntry;
    QObject m_sContext;
    WindowMessageRecorder m_sRecorder;
};

TEST_F(WindowMessageEntryTest, EachSenderGivesItsMessageAndParameters)
{
    // The raw string keeps the backslashes as they are, and the name must come through unchanged.
    const QString sName = QStringLiteral(R"(\\?\HID#VID_16D0&PID_0F8C&MI_02#1&2&0000#{4d1e55b2})");
    // Expected parameters are written as numbers rather than as the constants used for sending, so
    // a wrong constant value would fail here. Rows without a device expect an empty interface
    // name.
    const SentCase sCases[] = {
        {"arrival", [&](WindowMessageEntry &e) { return e.sendDeviceChange(DBT_DEVICEARRIVAL, sName); },
         WM_DEVICECHANGE, 0x8000, sName},
        {"removal",
         [&](WindowMessageEntry &e) { return e.sendDeviceChange(DBT_DEVICEREMOVECOMPLETE, sName); },
         WM_DEVICECHANGE, 0x8004, sName},
        {"suspend", [](WindowMessageEntry &e) { return e.sendPowerBroadcast(PBT_APMSUSPEND); },
         WM_POWERBROADCAST, 0x4, QString()},
        {"resume", [](WindowMessageEntry &e) { return e.sendPowerBroadcast(PBT_APMRESUMEAUTOMATIC); },
         WM_POWERBROADCAST, 0x12, QString()},
        {"session ends", [](WindowMessageEntry &e) { return e.sendEndSession(true); }, WM_ENDSESSION, 1,
         QString()},
        {"session end cancelled", [](WindowMessageEntry &e) { return e.sendEndSession(false); },
         WM_ENDSESSION, 0, QString()},
        {"partner",
         [](WindowMessageEntry &e) {
             // The general send takes a ready message, with its fields in the order message,
             // wParam, lParam.
             return e.send({WM_RUNNING_APP, 0x4321, 1});
         },
         WM_RUNNING_APP, 0x4321, QString()},
    };
    for (const SentCase &sCase : sCases) {
        // The recorder is shared by all rows, so it is emptied to make the size of one hold for
        // each row by itself.
        m_sRecorder.m_sRecords.clear();
        // The recorder's handler answers with this value, and the send must pass that answer back
        // to its caller.
        m_sRecorder.m_bResult = true;
        EXPECT_TRUE(sCase.fnSend(m_sEntry)) << sCase.sName;
        ASSERT_EQ(m_sRecorder.m_sRecords.size(), 1) << sCase.sName;
        const auto &sRecord = m_sRecorder.m_sRecords.front();
        EXPECT_EQ(sRecord.message, sCase.nMessage) << sCase.sName;
        EXPECT_EQ(sRecord.wParam, sCase.nWParam) << sCase.sName;
        EXPECT_EQ(sRecord.sInterfaceName, sCase.sInterfaceName) << sCase.sName;
    }
}

TEST_F(WindowMessageEntryTest, DeviceChangePointsAtADeviceInterfaceRecord)
{
    bool bSeen = false;
    // This handler takes the recorder's place on the entry, because the test needs the raw pointer
    // in lParam. It is read inside the handler, while the send is still running.
    m_sEntry.setHandler(&m_sContext, [&](const QByteArray &eventType, void *message, long *) {
        const WindowMessage *pMessage = WindowMessageEntry::messageOf(eventType, message);
        // lParam is an integer that carries the address of the record, hence the cast.
        const auto *pBroadcast = reinterpret_cast<const DeviceBroadcastInterface *>(pMessage->lParam);
        bSeen = pBroadcast != nullptr && pBroadcast->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE &&
                pBroadcast->dbcc_name == QLatin1String("name");
        return false;
    });
    m_sEntry.sendDeviceChange(DBT_DEVICEARRIVAL, QStringLiteral("name"));
    EXPECT_TRUE(bSeen);
}

TEST_F(WindowMessageEntryTest, DisplayChangeCarriesThePrimaryScreen)
{
    m_sEntry.sendDisplayChange();
    ASSERT_EQ(m_sRecorder.m_sRecords.size(), 1);
    const QScreen *pScreen = QGuiApplication::primaryScreen();
    ASSERT_NE(pScreen, nullptr);
    EXPECT_EQ(m_sRecorder.m_sRecords.front().message, WM_DISPLAYCHANGE);
    // The width sits in the low 16 bits and the height above it, as the shift binds tighter than
    // the or. A 1920 by 1080 screen gives 0x0438 and 0x0780, together 0x04380780.
    EXPECT_EQ(m_sRecorder.m_sRecords.front().lParam,
              qintptr(pScreen->geometry().width() | pScreen->geometry().height() << 16));
}

TEST(WindowMessageEntry, NativeEventsOfOthersAreNotTakenForMessages)
{
    WindowMessage sMessage{WM_DISPLAYCHANGE, 0, 0};
    // The same valid message is used with each event type, so the type alone decides between the
    // pointer and null.
    EXPECT_EQ(WindowMessageEntry::messageOf(WindowMessageEntry::eventType(), &sMessage), &sMessage);
    EXPECT_EQ(WindowMessageEntry::messageOf("xcb_generic_event_t", &sMessage), nullptr);
    EXPECT_EQ(WindowMessageEntry::messageOf("windows_generic_MSG", &sMessage), nullptr);
    EXPECT_EQ(WindowMessageEntry::messageOf(WindowMessageEntry::eventType(), nullptr), nullptr);
}

TEST(WindowMessageEntry, NothingIsDeliveredWithoutALiveHandler)
{
    WindowMessageEntry sEntry;
    EXPECT_FALSE(sEntry.sendDisplayChange());

    WindowMessageRecorder sRecorder;
    sRecorder.m_bResult = true;
    auto psContext = std::make_unique<QObject>();
    sRecorder.attach(sEntry, psContext.get());
    EXPECT_TRUE(sEntry.sendPowerBroadcast(PBT_APMSUSPEND));
    // Only the context dies here; the recorder lives on. The entry must notice this by itself, and
    // the final count of one shows that the second send never reached the recorder.
    psContext.reset();
    EXPECT_FALSE(sEntry.hasHandler());
    EXPECT_FALSE(sEntry.sendPowerBroadcast(PBT_APMSUSPEND));
    EXPECT_EQ(sRecorder.m_sRecords.size(), 1);
}

TEST(WindowMessageEntry, AHandlerMayReplaceItselfWhileItRuns)
{
    WindowMessageEntry sEntry;
    QObject sContext;
    int nCalls = 0;
    // The handler is removed from within its own call. The first send must still return its true,
    // and the second must find no handler.
    sEntry.setHandler(&sContext, [&](const QByteArray &, void *, long *) {
        ++nCalls;
        sEntry.setHandler(nullptr, nullptr);
        return true;
    });
    EXPECT_TRUE(sEntry.sendDisplayChange());
    EXPECT_FALSE(sEntry.sendDisplayChange());
    EXPECT_EQ(nCalls, 1);
}

} // namespace
