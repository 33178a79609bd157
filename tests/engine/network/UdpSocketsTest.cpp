#include "engine/network/UdpSockets.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

// Every JUCE socket asks for address reuse, and two reusing sockets bound to port 0
// can be given the same port: among a few hundred, several pairs collide. A
// socket bound exclusively must never land on a port another socket holds, or it
// would take datagrams meant for that socket (or lose its own to it).
TEST (UdpSockets, AnExclusiveEphemeralPortIsNeverShared)
{
    // 300 reusing sockets, then 600 exclusive ones: under 1024 descriptors.
    constexpr int rounds = 300;
    std::vector<std::unique_ptr<juce::DatagramSocket>> sockets;
    std::set<int> takenPorts;

    for (int i = 0; i < rounds; ++i)
    {
        sockets.push_back (std::make_unique<juce::DatagramSocket> (false));
        ASSERT_TRUE (sockets.back()->bindToPort (0, "127.0.0.1"));
        takenPorts.insert (sockets.back()->getBoundPort());
    }

    for (int i = 0; i < rounds; ++i)
    {
        for (const auto* localAddress : { "127.0.0.1", "" })
        {
            sockets.push_back (std::make_unique<juce::DatagramSocket> (false));
            ASSERT_TRUE (UdpSockets::bindExclusively (*sockets.back(), 0, localAddress));

            const auto port = sockets.back()->getBoundPort();
            EXPECT_GT (port, 0);
            EXPECT_EQ (takenPorts.count (port), 0u) << "port " << port << ", local address '" << localAddress << "'";
            takenPorts.insert (port);   // nor may a later exclusive socket share it
        }
    }
}

// The serial checks' receiver relies on queuing far more than JUCE's 64 KiB.
TEST (UdpSockets, AReceiveBufferCanOutgrowJucesDefault)
{
    juce::DatagramSocket socket (false);
    const auto juceDefault = UdpSockets::setReceiveBufferSize (socket, 64 * 1024);
    EXPECT_GT (juceDefault, 0);
    EXPECT_GT (UdpSockets::setReceiveBufferSize (socket, 4 * 1024 * 1024), juceDefault);

    socket.shutdown();
    EXPECT_EQ (UdpSockets::setReceiveBufferSize (socket, 4 * 1024 * 1024), 0);
}

// A sample's datagrams to one destination leave together (one sendmmsg on Linux): one
// the system refuses (larger than UDP carries) holds up none after it, and what comes
// back is what the last datagram's own send would have said.
TEST (UdpSockets, AllOfABatchLeaveInOrderPastARefusedOne)
{
    juce::DatagramSocket peer (false);
    ASSERT_TRUE (UdpSockets::bindExclusively (peer, 0, "127.0.0.1"));
    const auto to = UdpSockets::resolveNumeric ("127.0.0.1", peer.getBoundPort());
    ASSERT_TRUE (to.has_value());

    auto sending = UdpSockets::openSendingSocket();
    ASSERT_NE (sending.socket, nullptr);

    const std::vector<char> tooLarge (70000, 'x');
    const UdpSockets::Datagram a { "a", 1 }, b { "b", 1 }, c { "c", 1 };
    const UdpSockets::Datagram refused { tooLarge.data(), (int) tooLarge.size() };

    const struct
    {
        const char* what;
        std::vector<UdpSockets::Datagram> batch;
        std::string arrived;
        bool lastLeft, anyFailed;
    } cases[] = {
        { "all leave", { a, b, c }, "abc", true, false },
        { "one refused in the middle", { a, refused, c }, "ac", true, true },
        { "the first refused", { refused, b, c }, "bc", true, true },
        { "the last refused", { a, b, refused }, "ab", false, true },
        { "none", {}, "", true, false },
    };

    for (const auto& t : cases)
    {
        SCOPED_TRACE (t.what);
        bool failed = ! t.anyFailed;
        const auto error = UdpSockets::sendAll (*sending.socket, *to, t.batch.data(), (int) t.batch.size(), failed);
        EXPECT_EQ (error == 0, t.lastLeft) << error;
        EXPECT_EQ (failed, t.anyFailed);

        // A mark after the batch: once it is read, nothing of the batch is on its way.
        ASSERT_EQ (UdpSockets::sendTo (*sending.socket, *to, "!", 1), 0);
        std::string arrived;

        for (;;)
        {
            ASSERT_EQ (peer.waitUntilReady (true, 5000), 1) << "the mark never came; read " << arrived;
            char byte = 0;
            ASSERT_EQ (peer.read (&byte, 1, false), 1);

            if (byte == '!')
                break;

            arrived += byte;
        }

        EXPECT_EQ (arrived, t.arrived);
    }
}
