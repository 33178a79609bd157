#include "engine/network/TrackerPort.h"
#include "engine/network/UdpSockets.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>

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
