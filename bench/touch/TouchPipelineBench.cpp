/*
 * Measures what TouchFramePipeline needs for one frame from two camera modules, once with the
 * touch port available and once without. Each iteration feeds one prepared packet per module to
 * receiveTouchPoints, while recording ports stand in for the system's input.
 */
#include "FakeDisplaySource.h"
#include "RecordingInputPorts.h"
#include "TempDataFolder.h"
#include "control/TouchFramePipeline.h"
#include "foundation/ConfigFileRW.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtEndian>

namespace {

constexpr double kCameraFrameSeconds = 1.0 / 120.0;

// Five contacts of one module, moving a little every frame.
QByteArray modulePacket(int frame, int module)
{
    QByteArray bytes(5 * 6, '\0');
    uchar *p = reinterpret_cast<uchar *>(bytes.data());
    for (int c = 0; c < 5; ++c, p += 6) {
        // Contact 2 of module 1 in frame 1 lies at x = 300 + 1800 + 3 + 17 = 2120. The largest x
        // is 4034, well within 16 bits.
        const int x = 300 + c * 900 + (frame % 40) * 3 + module * 17;
        const int y = 500 + c * 400 + (frame % 25) * 2;
        qToLittleEndian<quint16>(quint16(x), p);
        qToLittleEndian<quint16>(quint16(y), p + 2);
        qToLittleEndian<quint16>(quint16(4), p + 4);
    }
    return bytes;
}

void runFrames(benchmark::State &state, bool touchInjection)
{
    testsupport::TempDataFolder folder;
    testsupport::FakeDisplaySource displays;
    displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)});
    testsupport::RecordingTouchPort touch;
    testsupport::RecordingMousePort mouse;
    testsupport::RecordingWindowPort windows;
    touch.setAvailable(touchInjection);
    ConfigFileRW config;
    config.setNumOfCamDevice(2);
    TouchFramePipeline pipeline(&config);
    pipeline.resetTracking(0);

    // Packets are built before the loop so that encoding them is not timed; frame 64 starts again
    // at packet 0.
    constexpr int kPackets = 64;
    QByteArray packets[kPackets][2];
    for (int f = 0; f < kPackets; ++f)
        for (int m = 0; m < 2; ++m)
            packets[f][m] = modulePacket(f, m);
    touch.reserve(4096);

    int frame = 0;
    for (auto _ : state) {
        for (int m = 0; m < 2; ++m) {
            const QByteArray &bytes = packets[frame % kPackets][m];
            pipeline.receiveTouchPoints(reinterpret_cast<const unsigned char *>(bytes.constData()),
                                        bytes.size(), m);
        }
        // Empties the recordings every 2048 frames, or they would grow with the length of the run.
        if (++frame % 2048 == 0) {
            touch.clear();
            mouse.clear();
            windows.clear();
        }
    }
    // Share of one 120 Hz camera frame interval, in percent.
    state.counters["camera_frame_pct"] =
        benchmark::Counter(kCameraFrameSeconds / 100.0,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TouchFrameTenContactsTouchInjection(benchmark::State &state)
{
    runFrames(state, true);
}

void BM_TouchFrameTenContactsMouseEmulation(benchmark::State &state)
{
    runFrames(state, false);
}

} // namespace

BENCHMARK(BM_TouchFrameTenContactsTouchInjection);
BENCHMARK(BM_TouchFrameTenContactsMouseEmulation);

BENCHMARK_MAIN();
