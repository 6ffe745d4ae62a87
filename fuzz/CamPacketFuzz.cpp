// Plays two camera modules against the device link: raw packets into the dispatch, several
// packets queued before a reply wait, whole calibration images and masks built from the input
// (their contents and their faults), on either module. Each step is chosen by a byte outside
// any packet. Single-threaded: what a receive loop would read is pumped here.
#include "CamSimBus.h"
#include "CamSimModule.h"
#include "FakeTime.h"
#include "device/CamDevCtrl.h"
#include "device/CamRecords.h"
#include "foundation/ConfigFileRW.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

struct Rig
{
    Rig()
    {
        // Thousands of trace lines a second would only slow the search.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        bus.setTimeoutHook([](int) {});
        bus.setReadWaitMs(0); // single-threaded: nobody else will send
        for (auto &m : module)
            bus.addModule(&m);
        link = new CamDevCtrl(&config);
        link->UpdateCameraInfo();
        link->openDevices();
        link->setTouchPointsCallback([](const unsigned char *payload, int length, int) {
            volatile unsigned char sink = 0;
            for (int i = 0; i < length; ++i)
                sink = sink ^ payload[i]; // reads exactly what was handed on
            (void)sink;
        });
        QObject::connect(link, &CamDevCtrl::sigACNewFrame, [this](const QByteArray &f, int) {
            if (f.size() > kCalibImageSize)
                __builtin_trap();
            image = f;
            ++images;
        });
        QObject::connect(link, &CamDevCtrl::sigNewFrame, [](const QByteArray &f, int) {
            if (f.size() > kCalibImageSize)
                __builtin_trap();
        });
        QObject::connect(link, &CamDevCtrl::sigReceiveMask, [this](const QByteArray &m) {
            // A read begun past chunk 0 reports only what it read.
            if (m.size() > kCameraMaskSize || m.size() != link->getMaskLen())
                __builtin_trap();
            mask = m;
            ++masks;
        });
        QObject::connect(link, &CamDevCtrl::sigMCNextStep, [](const QByteArray &p, int len, int) {
            if (len == 200 && decodeMcInputPoints(p).size() != 25)
                __builtin_trap();
            (void)decodeMcPatternEnd(p);
        });
    }

    // Time passes only as the link pauses, and no pause waits: an input takes the same path
    // on every run.
    testsupport::FakeClock clock;
    testsupport::FakeSleeper sleeper{&clock};
    ConfigFileRW config;
    camsim::CamSimBus bus;
    camsim::CamSimModule module[2] = {camsim::CamSimModule{"FUZZ-A"}, camsim::CamSimModule{"FUZZ-B"}};
    CamDevCtrl *link = nullptr; // lives for the process
    QByteArray image;
    QByteArray mask;
    int images = 0;
    int masks = 0;
};

Rig &rig()
{
    static Rig *r = new Rig;
    return *r;
}

// The input, read front to back; past its end every byte reads as 0.
struct Input
{
    const uint8_t *data;
    size_t size;
    size_t pos = 0;

    bool done() const { return pos >= size; }
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    uint16_t word() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
    QByteArray bytes(size_t n)
    {
        const size_t got = qMin(n, size - qMin(pos, size));
        QByteArray b(reinterpret_cast<const char *>(data + pos), static_cast<int>(got));
        pos += got;
        return b;
    }
};

// n bytes repeating a pattern taken from the input, with a running count every 97 bytes so
// that no two packets of an image look alike.
QByteArray patterned(Input &in, int n)
{
    QByteArray seed = in.bytes(1 + in.byte() % 32);
    if (seed.isEmpty())
        seed = QByteArray(1, '\0');
    QByteArray out(n, Qt::Uninitialized);
    char *p = out.data();
    int filled = qMin(seed.size(), n);
    std::memcpy(p, seed.constData(), static_cast<size_t>(filled));
    while (filled < n) {
        const int chunk = qMin(filled, n - filled);
        std::memcpy(p + filled, p, static_cast<size_t>(chunk));
        filled += chunk;
    }
    for (int i = 0, k = 0; i < n; i += 97, ++k)
        p[i] = static_cast<char>(k);
    return out;
}

void drain(camsim::CamSimModule &m)
{
    QByteArray p;
    int n;
    while (m.takeIn(kEpIn, p, n, 0)) {
    }
}

// Hands what a module queued on 0x83 to the dispatch, as its receive loop would; the link's
// requests in between are answered by the module and pumped in turn.
void pump(Rig &r, int nDevNum, int maxPackets)
{
    QByteArray bytes;
    int length = 0;
    for (int i = 0; i < maxPackets && r.module[nDevNum].takeIn(kEpIn, bytes, length, 0); ++i) {
        CamPacket packet;
        packet.clear();
        std::memcpy(packet.bytes, bytes.constData(), static_cast<size_t>(qMin(bytes.size(), kCamPacketSize)));
        r.link->dispatchPacket(&packet, length, nDevNum);
    }
}

QByteArray rawPacket(Input &in, int *transferLength)
{
    const int length = in.word() % (kCamPacketSize + 1);
    QByteArray b = in.bytes(static_cast<size_t>(length));
    b.resize(kCamPacketSize);
    *transferLength = length;
    return b;
}

// A whole calibration image: its content and the module's faults from the input, then the
// transfer pumped to its end. A transfer that nothing else disturbed brings the image whole.
void wholeImage(Rig &r, Input &in, int nDevNum)
{
    camsim::CamSimModule &m = r.module[nDevNum];
    const int code = 101 + in.byte() % 3;
    m.setCalibImage(code, patterned(in, kCalibImageSize));
    QSet<int> dropped, shortOnes;
    const int faults = in.byte() % 8;
    for (int i = 0; i < faults; ++i) {
        const int index = in.word() % kCalibImagePackets;
        (in.byte() & 1 ? dropped : shortOnes).insert(index);
        if (in.byte() & 1)
            m.dropOnResend(index, 1 + in.byte() % 2);
    }
    m.dropImagePackets(dropped);
    m.setShortImagePackets(shortOnes);
    m.setSilent(false);
    drain(m);
    const int before = r.images;
    r.link->send_ac_sendimg(code, 0, nDevNum);
    pump(r, nDevNum, 4000);
    if (r.images != before + 1 || r.image != m.calibImage(code))
        __builtin_trap();
    m.dropImagePackets({});
    m.setShortImagePackets({});
}

// A whole mask from the input with at most one fault, read from module 0.
void wholeMask(Rig &r, Input &in)
{
    using Fault = camsim::CamSimModule::MaskFault;
    camsim::CamSimModule &m = r.module[0];
    const QByteArray mask = patterned(in, kCameraMaskSize);
    m.setMask(mask);
    const Fault fault = static_cast<Fault>(in.byte() % 6);
    m.setMaskFault(fault, in.byte() % kMaskChunkCount, in.word() % (kCamPacketSize + 1));
    m.setSilent(false);
    drain(m);
    const int before = r.masks;
    r.link->clearMaskLen();
    r.link->request_get_mask(0);
    if (r.link->getMaskLen() > kCameraMaskSize)
        __builtin_trap();
    if (fault == Fault::None && (r.masks != before + 1 || r.mask != mask))
        __builtin_trap();
    m.setMaskFault(Fault::None, -1);
    drain(m);
}

// Several packets from the input queued before a reply wait on the module.
void queuedReplyWait(Rig &r, Input &in, int nDevNum)
{
    camsim::CamSimModule &m = r.module[nDevNum];
    m.setSilent(in.byte() & 1);
    const int count = 1 + in.byte() % 8;
    for (int i = 0; i < count; ++i) {
        int length = 0;
        const QByteArray p = rawPacket(in, &length);
        m.pushPacket(kEpIn, p, length);
    }
    switch (in.byte() % 4) {
    case 0:
        r.link->clearMaskLen();
        r.link->request_get_mask(in.byte() % 60); // module 0's mask
        break;
    case 1:
        r.link->send_get_eeprom(nDevNum);
        break;
    case 2:
        r.link->hid_SendPacket(nullptr, CMD_SENDVERSION, 0, nDevNum, true);
        break;
    default:
        r.link->hid_SendPacket(nullptr, CMD_SEND_OPTION, 0, nDevNum, true);
        break;
    }
    drain(r.module[0]);
    drain(r.module[1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Rig &r = rig();
    Input in{data, size};
    for (int step = 0; step < 64 && !in.done(); ++step) {
        const uint8_t op = in.byte();
        const int nDevNum = (op >> 7) & 1;
        switch (op % 8) {
        case 0: // a transfer started, to be answered by later steps or not at all
            r.module[nDevNum].setSilent(in.byte() & 1);
            r.link->send_ac_sendimg(101 + in.byte() % 3, in.byte() % 2 ? 0 : in.byte() % 82, nDevNum);
            pump(r, nDevNum, in.word() % 200);
            break;
        case 1:
            wholeImage(r, in, nDevNum);
            break;
        case 2:
            wholeMask(r, in);
            break;
        case 3:
            queuedReplyWait(r, in, nDevNum);
            break;
        case 4:
            r.link->queueCamGain(in.word(), in.word(), nDevNum);
            break;
        case 5: { // raw packets into what the module has queued, then pumped
            int length = 0;
            const QByteArray p = rawPacket(in, &length);
            r.module[nDevNum].pushPacket(kEpIn, p, length);
            pump(r, nDevNum, 1 + in.byte() % 64);
            break;
        }
        default: { // a raw packet straight into the dispatch
            int length = 0;
            const QByteArray p = rawPacket(in, &length);
            CamPacket packet;
            packet.clear();
            std::memcpy(packet.bytes, p.constData(), kCamPacketSize);
            r.link->dispatchPacket(&packet, length, nDevNum);
            break;
        }
        }
        if (r.link->getMaskLen() > kCameraMaskSize)
            __builtin_trap();
    }
    for (auto &m : r.module) {
        drain(m);
        m.clearReceived(); // keeps the record from growing over a long run
        m.setSilent(false);
    }
    r.sleeper.clear();
    return 0;
}
