/*
 * Stresses the held-read queue with four reader and four writer threads on one started driver,
 * then compares what was sent with what was received. Readers only post reads; each writer keeps
 * sending until the shared count shows that all 600 reads are filled, and retries when none is
 * held. The checks start after the threads have joined.
 */
#include "DriverFixture.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using ParallelDispatch = StartedDriver;

// Reads and writes arrive on several threads at once, as the parallel default queue lets them: every
// held read is taken by exactly one write, and every successful write fills exactly one read.
TEST_F(ParallelDispatch, EachHeldReadGoesToExactlyOneWrite)
{
    constexpr int kThreads = 4;
    constexpr int kReadsPerThread = 150;
    constexpr int kReads = kThreads * kReadsPerThread;
    // Sized before the threads start, since pending reads point into these buffers. Each reader
    // thread uses its own index range, so no lock is needed.
    std::vector<Bytes> buffers(kReads, Bytes(8, 0));
    std::vector<uint64_t> readIds(kReads);
    std::atomic<int> written{0};
    std::mutex sentLock;
    std::set<Bytes> sent;

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kReadsPerThread; ++i) {
                const int n = t * kReadsPerThread + i;
                readIds[n] = send(IOCTL_HID_READ_REPORT, buffers[n].data(), 8);
            }
        });
        threads.emplace_back([&, t] {
            for (uint16_t seq = 0; written.load() < kReads; ++seq) {
                // Writer number and sequence tell the reports apart: seq 300 gives the bytes 0x2C
                // and 0x01.
                Bytes report = {uint8_t(t + 1), uint8_t(seq), uint8_t(seq >> 8), 0x5A};
                HID_XFER_PACKET packet{report.data(), static_cast<ULONG>(report.size()), report[0]};
                IoResult w = writePacket(&packet);
                if (w.status == STATUS_SUCCESS) {
                    ++written;
                    std::lock_guard<std::mutex> guard(sentLock);
                    EXPECT_TRUE(sent.insert(report).second);
                } else {
                    // Finding no held read is the one failure allowed; the writer yields so that
                    // readers can post more.
                    EXPECT_EQ(w.status, STATUS_NO_MORE_ENTRIES);
                    std::this_thread::yield();
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    EXPECT_EQ(written.load(), kReads);
    EXPECT_EQ(fw.pendingRequests(), 0u);
    std::map<uint64_t, int> completionsPerRead;
    for (const wdfsim::Completion &c : fw.completions())
        if (c.ioControlCode == IOCTL_HID_READ_REPORT)
            ++completionsPerRead[c.id];
    std::set<Bytes> received;
    for (int n = 0; n < kReads; ++n) {
        EXPECT_EQ(completionsPerRead[readIds[n]], 1);
        EXPECT_EQ(result(readIds[n]).status, STATUS_SUCCESS);
        received.insert(delivered(readIds[n]));
    }
    // Two reads given the same report would collapse to one entry, leaving received smaller than
    // sent.
    EXPECT_EQ(received, sent);
}
