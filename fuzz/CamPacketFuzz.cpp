// Feeds arbitrary module packets to the receive dispatch, the image transfer state and the
// reply waits (mask, EEPROM, version), on a simulated module that answers nothing itself.
#include "CamSimBus.h"
#include "CamSimModule.h"
#include "device/CamDevCtrl.h"
#include "foundation/ConfigFileRW.h"
#include "platform/Sleeper.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

class NoSleep : public platform::Sleeper
{
public:
    void sleepMs(int) override {}
};

struct Rig
{
    Rig()
    {
        // Thousands of trace lines a second would only slow the search.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        bus.setTimeoutHook([](int) {});
        bus.setReadWaitMs(0); // single-threaded: nobody else will send
        bus.addModule(&module);
        link = new CamDevCtrl(&config);
        link->UpdateCameraInfo();
        link->openDevices();
        module.setSilent(true); // the fuzzer plays the module
        link->setTouchPointsCallback([](const unsigned char *payload, int length, int) {
            volatile unsigned char sink = 0;
            for (int i = 0; i < length; ++i)
                sink = sink ^ payload[i]; // reads exactly what was handed on
            (void)sink;
        });
    }

    NoSleep sleeper;
    platform::ServiceInstall<platform::Sleeper> sleeperInstall = platform::sleeper.install(&sleeper);
    ConfigFileRW config;
    camsim::CamSimBus bus;
    camsim::CamSimModule module{"FUZZ"};
    CamDevCtrl *link = nullptr; // lives for the process
};

Rig &rig()
{
    static Rig *r = new Rig;
    return *r;
}

void drain(camsim::CamSimModule &m)
{
    QByteArray p;
    int n;
    while (m.takeIn(kEpIn, p, n, 0)) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Rig &r = rig();
    size_t pos = 0;
    auto take = [&](size_t n) {
        const size_t got = qMin(n, size - pos);
        const uint8_t *p = data + pos;
        pos += got;
        return std::make_pair(p, got);
    };
    while (pos < size) {
        const uint8_t op = data[pos++];
        const auto header = take(3);
        if (header.second < 3)
            break;
        const int nDevNum = header.first[0] & 1;
        const int bytesRead = (header.first[1] | (header.first[2] << 8)) % (kCamPacketSize + 1);
        const auto body = take(static_cast<size_t>(bytesRead));
        CamPacket packet;
        packet.clear();
        std::memcpy(packet.bytes, body.first, body.second);
        switch (op % 8) {
        case 0: // a new image fetch
            r.link->send_ac_sendimg(101 + packet.bytes[0] % 3, 0, 0);
            break;
        case 1:
            r.link->queueCamGain(static_cast<unsigned short>(packet.bytes[0] | (packet.bytes[1] << 8)), 0,
                                 nDevNum);
            break;
        case 2: { // a reply wait meeting this packet
            r.module.pushPacket(kEpIn,
                                QByteArray(reinterpret_cast<const char *>(packet.bytes), kCamPacketSize),
                                static_cast<int>(body.second));
            switch (packet.bytes[1] % 3) {
            case 0:
                r.link->clearMaskLen();
                r.link->request_get_mask(packet.bytes[2] % 60);
                break;
            case 1:
                r.link->send_get_eeprom(0);
                break;
            default:
                r.link->hid_SendPacket(nullptr, CMD_SENDVERSION, 0, 0, true);
                break;
            }
            drain(r.module);
            break;
        }
        default:
            r.link->dispatchPacket(&packet, static_cast<int>(body.second), nDevNum);
            break;
        }
        if (r.link->getMaskLen() > kCameraMaskSize)
            __builtin_trap();
    }
    drain(r.module);
    r.module.clearReceived(); // keeps the record from growing over a long run
    return 0;
}
