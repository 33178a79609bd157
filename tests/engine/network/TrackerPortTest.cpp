#include "engine/network/TrackerPort.h"
#include "engine/network/UdpSockets.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

// The tracker's port is one program's alone: a second start waits for the first to
// let go, and what arrives goes to the callback of the one holding it.

namespace
{
/** A port no socket held a moment ago: taken and released again. */
int freePort()
{
    juce::DatagramSocket probe (false);
    UdpSockets::bindExclusively (probe, 0);
    return probe.getBoundPort();
}
}

TEST (TrackerPort, HeldByOneAtATimeAndReadUntilStopped)
{
    const auto port = freePort();
    ASSERT_GT (port, 0);

    std::atomic<int> first { 0 }, second { 0 };
    TrackerPort holder, other;
    EXPECT_EQ (holder.getState(), EngineStatus::OscInput::off);

    ASSERT_TRUE (holder.start (port, [&first] (const char*, size_t) { ++first; }));
    EXPECT_EQ (holder.getState(), EngineStatus::OscInput::listening);

    EXPECT_FALSE (other.start (port, [&second] (const char*, size_t) { ++second; }));
    EXPECT_EQ (other.getState(), EngineStatus::OscInput::portInUse);

    juce::DatagramSocket tracker (false);
    ASSERT_EQ (tracker.write ("127.0.0.1", port, "x", 1), 1);
    ASSERT_TRUE (TestSupport::waitUntil ([&] { return first.load() == 1; }));

    // Once stopped, nothing more is read, and the port is free for another.
    holder.stop();
    EXPECT_EQ (holder.getState(), EngineStatus::OscInput::off);
    ASSERT_TRUE (other.start (port, [&second] (const char*, size_t) { ++second; }));

    ASSERT_EQ (tracker.write ("127.0.0.1", port, "y", 1), 1);
    ASSERT_TRUE (TestSupport::waitUntil ([&] { return second.load() == 1; }));
    EXPECT_EQ (first.load(), 1);
}

TEST (TrackerPort, ABurstBehindABusyReaderIsKeptWhole)
{
    // A Wi-Fi stall delivers hundreds of samples at once while the reader is still
    // busy: the port's receive buffer holds them all until it reads again.
    const auto port = freePort();
    ASSERT_GT (port, 0);

    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, released = false;
    std::atomic<int> count { 0 };
    std::atomic<bool> lastRead { false };
    TrackerPort holder;

    ASSERT_TRUE (holder.start (port, [&] (const char* data, size_t size)
    {
        std::unique_lock<std::mutex> guard (lock);

        if (! entered)
        {
            entered = true;
            changed.notify_all();
            changed.wait (guard, [&] { return released; });
        }

        ++count;

        if (size == 5 && std::memcmp (data, "last", 5) == 0)
            lastRead = true;
    }));

    // The first datagram holds the reader in its callback until the burst is in.
    juce::DatagramSocket tracker (false);
    char sample[36] {};   // as large as "/bridge/quat" with its four floats
    ASSERT_EQ (tracker.write ("127.0.0.1", port, sample, sizeof (sample)), (int) sizeof (sample));
    {
        std::unique_lock<std::mutex> guard (lock);
        ASSERT_TRUE (changed.wait_for (guard, std::chrono::seconds (10), [&] { return entered; }));
    }

    constexpr int burst = 400;

    for (int i = 0; i < burst; ++i)
        ASSERT_EQ (tracker.write ("127.0.0.1", port, sample, sizeof (sample)), (int) sizeof (sample));

    // The last one after the burst: once it is read, nothing of the burst is on its way.
    const char last[] = "last";
    ASSERT_EQ (tracker.write ("127.0.0.1", port, last, sizeof (last)), (int) sizeof (last));

    {
        const std::lock_guard<std::mutex> guard (lock);
        released = true;
    }

    changed.notify_all();
    ASSERT_TRUE (TestSupport::waitUntil ([&] { return lastRead.load(); })) << count.load() << " read; the last never came";
    EXPECT_EQ (count.load(), burst + 2) << "read, of the first, the burst and the last";
}
