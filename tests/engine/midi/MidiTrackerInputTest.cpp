// The MIDI tracker input through the program's own seam for MIDI devices, with a
// fake device that is plugged in, streams, goes away and comes back. The expected
// bytes are the HT1's own (its maker's API, Tracker.h), written out here.

#include "engine/midi/MidiTrackerInput.h"
#include "logic/status/MidiInputText.h"
#include "support/FakeMidiDevices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using State = SerialReconnect::State;
using Bytes = FakeMidiDevices::Bytes;

namespace
{
const Bytes switchOn { 0xf0, 0x00, 0x21, 0x42, 0x00, 0x00, 0x28, 0x01, 0x05, 0x03, 0x40, 0xf7 };

// An HT1 quaternion message: w 0.5, x -0.5, y 0.5, z -0.5 (codes 0400h and 3C00h).
const Bytes quaternion { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x01, 0x08, 0x00, 0x78, 0x00, 0x08, 0x00, 0x78, 0x00, 0xf7 };

const juce::String ht1 = "Head Tracker";

struct Fixture : ::testing::Test
{
    FakeMidiDevices devices;
    std::atomic<double> nowMs { 10000.0 };

    std::mutex samplesLock;   // the device's thread (here the sender's) and the test's
    std::vector<Quaternion> samples;

    MidiTrackerInput input { devices,
                             { [this] (const Quaternion& q)
                               {
                                   std::lock_guard<std::mutex> l (samplesLock);
                                   samples.push_back (q);
                               } },
                             [this] { return nowMs.load(); } };

    std::size_t sampleCount()
    {
        std::lock_guard<std::mutex> l (samplesLock);
        return samples.size();
    }

    juce::String text()
    {
        const auto s = input.getStatus();
        return MidiInputText::input ({ s.state, s.deviceName, s.reason, s.hadSample, s.secondsSinceSample }).text;
    }

    void advance (double ms)
    {
        nowMs = nowMs.load() + ms;
    }
};

using MidiTrackerInputTest = Fixture;
} // namespace

// Waited for before it is there, connected when it comes, switched on at once, its
// samples read; silent for 3 s said so; lost when it goes; resumed by its name when
// it comes back under another identifier, and switched on again.
TEST_F (MidiTrackerInputTest, AppearsStreamsGoesAwayAndComesBack)
{
    ASSERT_TRUE (input.connect (ht1, true));
    EXPECT_EQ (input.getStatus().state, State::waiting);
    EXPECT_EQ (text(), "waiting for Head Tracker");

    devices.plugIn (ht1);
    input.poll();
    ASSERT_EQ (input.getStatus().state, State::connected);
    EXPECT_EQ (text(), "connected");
    EXPECT_EQ (devices.sentTo (ht1), std::vector<Bytes> { switchOn }) << "the switch-on, byte for byte, and nothing else";
    EXPECT_TRUE (input.getStatus().switchedOn);

    ASSERT_TRUE (devices.send (ht1, quaternion));
    ASSERT_EQ (sampleCount(), 1u);
    EXPECT_EQ (samples[0].w, 0.5);
    EXPECT_EQ (samples[0].x, -0.5);
    EXPECT_EQ (samples[0].y, 0.5);
    EXPECT_EQ (samples[0].z, -0.5);

    advance (2999.0);
    EXPECT_EQ (text(), "connected");
    advance (1.0);
    EXPECT_EQ (text(), "no data for 3 s");

    devices.unplug (ht1);
    input.poll();
    EXPECT_EQ (input.getStatus().state, State::lost);
    EXPECT_EQ (text(), "lost: waiting for Head Tracker");
    EXPECT_EQ (devices.openInputCount(), 0);

    // Still lost at a retry while it is away.
    advance (SerialReconnect::retryIntervalMs);
    input.poll();
    EXPECT_EQ (input.getStatus().state, State::lost);

    devices.plugIn ("Another Device");
    const auto identifier = devices.plugIn (ht1);
    EXPECT_NE (identifier, "in-1");
    input.poll();
    ASSERT_EQ (input.getStatus().state, State::connected);
    EXPECT_EQ (text(), "connected");
    EXPECT_EQ (devices.sentTo (ht1), (std::vector<Bytes> { switchOn, switchOn }));
    EXPECT_FALSE (devices.send ("Another Device", quaternion)) << "another device opened";

    ASSERT_TRUE (devices.send (ht1, quaternion));
    EXPECT_EQ (sampleCount(), 2u);
}

// Resumed at start with the device there: connected at once. A device not there
// for a click on Connect: refused, not waited for; one the system will not open:
// its reason.
TEST_F (MidiTrackerInputTest, ResumedAtStartOrRefused)
{
    devices.plugIn (ht1);
    ASSERT_TRUE (input.connect (ht1, true));
    EXPECT_EQ (input.getStatus().state, State::connected);

    ASSERT_TRUE (input.connect ("Not Here", false));
    EXPECT_EQ (input.getStatus().state, State::refused);
    EXPECT_EQ (text(), "device not found");
    devices.plugIn ("Not Here");
    advance (SerialReconnect::retryIntervalMs);
    input.poll();
    EXPECT_EQ (input.getStatus().state, State::refused) << "a refused device is left alone";

    devices.refuseNextOpen ("in use by another program");
    ASSERT_TRUE (input.connect (ht1, false));
    EXPECT_EQ (input.getStatus().state, State::refused);
    EXPECT_EQ (text(), "refused: in use by another program");

    EXPECT_FALSE (input.connect ({}, true));
    EXPECT_EQ (input.getStatus().state, State::closed);
    EXPECT_EQ (text(), "no input");
}

// After Disconnect the device is closed: what it sends reaches nobody, and it is
// not opened again when it comes back.
TEST_F (MidiTrackerInputTest, NothingIsReadAfterDisconnect)
{
    devices.plugIn (ht1);
    ASSERT_TRUE (input.connect (ht1, true));
    ASSERT_TRUE (devices.send (ht1, quaternion));
    ASSERT_EQ (sampleCount(), 1u);

    input.disconnect();
    EXPECT_EQ (devices.openInputCount(), 0);
    EXPECT_FALSE (devices.send (ht1, quaternion));
    EXPECT_EQ (sampleCount(), 1u);

    devices.unplug (ht1);
    devices.plugIn (ht1);
    advance (SerialReconnect::retryIntervalMs);
    input.poll();
    EXPECT_EQ (input.getStatus().state, State::closed);
    EXPECT_EQ (devices.openInputCount(), 0);
}

// A device without an output of its name is read all the same, and nothing is
// sent to it.
TEST_F (MidiTrackerInputTest, ADeviceWithoutAnOutputIsReadAllTheSame)
{
    devices.plugIn ("Input Only", false);
    ASSERT_TRUE (input.connect ("Input Only", true));
    EXPECT_EQ (input.getStatus().state, State::connected);
    EXPECT_FALSE (input.getStatus().switchedOn);
    EXPECT_TRUE (devices.sentTo ("Input Only").empty());
    ASSERT_TRUE (devices.send ("Input Only", quaternion));
    EXPECT_EQ (sampleCount(), 1u);
}

// A MrHeadTracker through the same input: a whole set at once, a part of one
// taken by the poll once its burst is quiet.
TEST_F (MidiTrackerInputTest, ReadsAMrHeadTracker)
{
    const juce::String name = "MrHeadTracker";
    devices.plugIn (name);
    ASSERT_TRUE (input.connect (name, true));

    // w 1, x y z 0 in the firmware's codes (16382 and 8191), low byte first.
    const Bytes set { 0xb0, 0x30, 0x7e, 0x10, 0x7f, 0x31, 0x7f, 0x11, 0x3f,
                      0x32, 0x7f, 0x12, 0x3f, 0x33, 0x7f, 0x13, 0x3f };
    ASSERT_TRUE (devices.send (name, set));
    ASSERT_EQ (sampleCount(), 1u);
    EXPECT_DOUBLE_EQ (samples[0].w, 16382.0 / 8191.0 - 1.0);

    // x alone changes: taken once quiet, by the poll.
    advance (20.0);
    ASSERT_TRUE (devices.send (name, { 0xb0, 0x31, 0x00, 0x11, 0x50 }));
    input.poll();
    EXPECT_EQ (sampleCount(), 1u) << "taken before the burst was quiet";
    advance (MrHeadTrackerDecoder::quietMs);
    input.poll();
    ASSERT_EQ (sampleCount(), 2u);
    // The firmware's x is forward: y here.
    EXPECT_DOUBLE_EQ (samples[1].y, (0x50 << 7) / 8191.0 - 1.0);
}

// The device's thread streams while the message thread polls, reads the status and
// disconnects: no race (this runs under ThreadSanitizer too), and once disconnect
// has returned nothing more is handed on.
TEST_F (MidiTrackerInputTest, StreamsOnTheDevicesThreadUntilDisconnect)
{
    devices.plugIn (ht1);
    ASSERT_TRUE (input.connect (ht1, true));

    std::atomic<bool> stop { false };
    std::atomic<int> refusedAfterClose { 0 };

    std::thread device ([&]
    {
        while (! stop)
            if (! devices.send (ht1, quaternion))
                ++refusedAfterClose;
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    while (sampleCount() < 200 && std::chrono::steady_clock::now() < deadline)
    {
        input.poll();
        (void) input.getStatus();
    }

    ASSERT_GE (sampleCount(), 200u);

    input.disconnect();
    const auto atDisconnect = sampleCount();

    // The sentinel: the device has tried to send after the close, and reached nobody.
    while (refusedAfterClose < 50 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();

    stop = true;
    device.join();

    EXPECT_GE (refusedAfterClose.load(), 50);
    EXPECT_EQ (sampleCount(), atDisconnect);
    EXPECT_EQ (input.getStatus().samples, (std::uint64_t) atDisconnect);
}
