#include "engine/network/UdpSockets.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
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
