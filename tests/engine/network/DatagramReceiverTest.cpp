#include "engine/network/DatagramReceiver.h"
#include "engine/network/UdpSockets.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace
{
// A receiver on a loopback socket of its own, recording what its callback saw.
struct DatagramReceiverTest  : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (UdpSockets::bindExclusively (socket, 0, "127.0.0.1"));
        UdpSockets::setReceiveBufferSize (socket, 4 * 1024 * 1024);
    }

    bool start()
    {
        return receiver.start (socket, [this] (const char* data, size_t size)
        {
            if (stopped)
                ++lateCalls;

            const std::lock_guard<std::mutex> lock (mutex);
            received.emplace_back (data, size);
        });
    }

    size_t count()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return received.size();
    }

    bool hasReceived (const std::string& datagram)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::find (received.begin(), received.end(), datagram) != received.end();
    }

    bool waitForCount (size_t wanted)
    {
        return TestSupport::waitUntil ([&] { return count() >= wanted; }, 20000, 1);
    }

    void send (const std::string& bytes)
    {
        ASSERT_EQ (sender.write ("127.0.0.1", socket.getBoundPort(), bytes.data(), (int) bytes.size()), (int) bytes.size());
    }

    juce::DatagramSocket socket { false }, sender { false };
    std::atomic<bool> stopped { false };
    std::atomic<int> lateCalls { 0 };
    std::mutex mutex;   // the receiving thread and the test's
    std::vector<std::string> received;

    // Last, so it is destroyed first: its destructor stops the thread, which may still
    // be reading a backlog into everything above when a test's body ends.
    DatagramReceiver receiver;
};
}

TEST_F (DatagramReceiverTest, DatagramsArriveWholeAndInOrderAcrossBatches)
{
    ASSERT_TRUE (start());
    EXPECT_TRUE (receiver.isRunning());

    // Sizes from nothing to the largest IPv4 datagram, numbered, many at once so
    // reads take several in one go, then a pause so they also come one by one.
    std::vector<std::string> sent;

    for (int i = 0; i < 600; ++i)
    {
        const size_t size = i == 7 ? 0 : i == 8 ? 65507 : (size_t) (4 + (i * 37) % 1400);
        std::string d (size, (char) ('a' + i % 26));

        if (size >= 4)
            std::memcpy (d.data(), &i, sizeof (i));

        sent.push_back (d);
        send (d);

        if (i % 50 == 49)
        {
            ASSERT_TRUE (waitForCount (sent.size())) << count() << " of " << sent.size();
        }
    }

    ASSERT_TRUE (waitForCount (sent.size()));
    receiver.stop();

    const std::lock_guard<std::mutex> lock (mutex);
    ASSERT_EQ (received.size(), sent.size());

    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ (received[i], sent[i]) << "datagram " << i;
}

TEST_F (DatagramReceiverTest, StopEndsTheCallbacksWhileIdleOrFlooded)
{
    // Idle: the thread waits for a datagram that never comes.
    ASSERT_TRUE (start());
    receiver.stop();
    EXPECT_FALSE (receiver.isRunning());

    // Flooded: the thread never runs out of datagrams while stop is called, and a
    // thousand more come after it has returned.
    ASSERT_TRUE (start());
    juce::DatagramSocket floodSender (false);
    const std::string flooding (48, 'x');

    std::thread flood ([&]
    {
        for (int afterStop = 0; afterStop < 1000;)
        {
            const bool late = stopped;
            floodSender.write ("127.0.0.1", socket.getBoundPort(), flooding.data(), (int) flooding.size());
            afterStop += late ? 1 : 0;
        }
    });

    ASSERT_TRUE (waitForCount (2000));
    receiver.stop();
    stopped = true;
    flood.join();

    // None of them may reach the callback, nor a sentinel sent after them from the
    // same socket: it is still there for the test to read. What the flood left is
    // read first, so that the sentinel finds room.
    std::vector<char> bytes (DatagramReceiver::maxDatagramSize);
    const auto readOne = [&] (int waitMs) -> std::optional<std::string>
    {
        if (socket.waitUntilReady (true, waitMs) != 1)
            return std::nullopt;

        const auto size = socket.read (bytes.data(), (int) bytes.size(), false);
        return std::string (bytes.data(), (size_t) std::max (size, 0));
    };

    while (readOne (0))
    {
    }

    const std::string sentinel ("sentinel");
    ASSERT_EQ (floodSender.write ("127.0.0.1", socket.getBoundPort(), sentinel.data(), (int) sentinel.size()),
               (int) sentinel.size());
    std::optional<std::string> next;

    do
        next = readOne (20000);
    while (next == flooding);   // one of the flood's still on its way when the socket looked empty

    EXPECT_EQ (next, sentinel) << "the socket was still read after stop";
    EXPECT_EQ (lateCalls.load(), 0);

    // Stopping twice, or a receiver never started, is harmless; a restart reads again.
    receiver.stop();
    DatagramReceiver().stop();

    stopped = false;
    ASSERT_TRUE (start());
    ASSERT_TRUE (start());   // a second start restarts

    // The socket was emptied above, so the first datagram sent now finds room and is read.
    send ("again");
    EXPECT_TRUE (TestSupport::waitUntil ([this] { return hasReceived ("again"); }, 20000, 1)) << "nothing read after the restart";
}
