#include "engine/network/DatagramReceiver.h"
#include "engine/network/UdpSockets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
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

    bool waitForCount (size_t wanted)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;

        while (count() < wanted)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            juce::Thread::sleep (1);
        }

        return true;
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

    // Flooded: the thread never runs out of datagrams while stop is called.
    std::atomic<bool> flooding { true };
    ASSERT_TRUE (start());

    std::thread flood ([&]
    {
        juce::DatagramSocket floodSender (false);
        const std::string d (48, 'x');

        while (flooding)
            floodSender.write ("127.0.0.1", socket.getBoundPort(), d.data(), (int) d.size());
    });

    ASSERT_TRUE (waitForCount (2000));
    receiver.stop();
    stopped = true;

    // Datagrams keep coming for a while: none of them may reach the callback.
    juce::Thread::sleep (50);
    flooding = false;
    flood.join();

    EXPECT_EQ (lateCalls.load(), 0);

    // Stopping twice, or a receiver never started, is harmless; a restart reads again.
    receiver.stop();
    DatagramReceiver().stop();

    stopped = false;
    ASSERT_TRUE (start());
    ASSERT_TRUE (start());   // a second start restarts

    // The flood filled the socket's buffer while nothing read it, and the system
    // drops what arrives at a full buffer: sent again until the backlog is read.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    for (;;)
    {
        send ("again");
        juce::Thread::sleep (10);

        {
            const std::lock_guard<std::mutex> lock (mutex);

            if (std::find (received.rbegin(), received.rend(), "again") != received.rend())
                break;
        }

        ASSERT_LT (juce::Time::getMillisecondCounter(), deadline) << "nothing read after the restart";
    }
}
