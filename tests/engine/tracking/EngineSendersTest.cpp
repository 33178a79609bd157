#include "EngineTestSupport.h"
#include "support/FreeUdpPort.h"
#include "support/RawOsc.h"

#include "support/CannotRun.h"
#include "support/IsolatedNetwork.h"

#include <cstdlib>

/*  The tracker port takes datagrams only from the senders its list names, and listens
    on loopback alone when asked. Each test runs in a network namespace of its own
    (ctest makes one), where loopback has a second address, 10.0.0.2, that a second
    sender sends from and that a port bound to 127.0.0.1 alone is never reached at.
*/
using namespace EngineTestSupport;

namespace
{
constexpr const char* otherAddress = "10.0.0.2";

bool addOtherAddress()
{
    // Already there when an earlier test of this run added it.
    return std::system ("ip addr replace 10.0.0.2/32 dev lo") == 0;
}

std::string ypr (float yaw, float pitch, float roll)
{
    return RawOsc::message ("/bridge/ypr", ",fff").f (yaw).f (pitch).f (roll).bytes;
}

// A tracker sending from one local address of its own.
struct Sender
{
    explicit Sender (const juce::String& from)
    {
        bound = socket.bindToPort (0, from);
    }

    void send (const juce::String& to, int port, const std::string& datagram)
    {
        ASSERT_EQ (socket.write (to, port, datagram.data(), (int) datagram.size()), (int) datagram.size());
    }

    juce::DatagramSocket socket { false };
    bool bound = false;
};

class EngineSenders  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! TestSupport::inIsolatedNetwork())
            VANTOREL_CANNOT_RUN ("adds an address to loopback: runs only in a network namespace of its own (ctest makes one)");

        ASSERT_TRUE (addOtherAddress());
        port = TestSupport::freeUdpPort();
        ASSERT_GT (port, 0);

        // Yaw and roll in degrees, as they are read.
        auto output = outputTo ("127.0.0.1", peer.getPort());
        output.roll = { true, "/roll", -180.0f, 180.0f };
        output.yaw = { true, "/yaw", -180.0f, 180.0f };
        engine.setOutputs (output, {});
        engine.setTrackerPort (port);
    }

    EngineStatus polledStatus()
    {
        // The counts are read by the poll; a second later the last second's are in.
        engine.poll();
        return engine.getStatus();
    }

    OscTestPeer peer;
    TrackingEngine engine;
    int port = 0;
};
}

TEST_F (EngineSenders, OnlyTheListedSenderMovesTheHeadAndTheOtherIsCountedAsFromElsewhere)
{
    engine.setTrackerFrom ("127.0.0.1/32, 192.168.1.0/24");
    ASSERT_TRUE (engine.startOscInput());

    Sender listed ("127.0.0.1"), other (otherAddress);
    ASSERT_TRUE (listed.bound && other.bound);

    listed.send ("127.0.0.1", port, ypr (0.0f, 0.0f, 30.0f));
    expectNext (peer, "/roll", { 30.0f }, 1e-3f);
    expectNext (peer, "/yaw", { 0.0f }, 1e-3f);

    // A turn and a reset from the sender not listed, then the listed one's tilt: the
    // tilt comes out as sent, neither turned nor re-referenced.
    other.send ("127.0.0.1", port, ypr (60.0f, 0.0f, 0.0f));
    other.send ("127.0.0.1", port, RawOsc::message ("/bridge/reset", ",").bytes);
    listed.send ("127.0.0.1", port, ypr (0.0f, 0.0f, 10.0f));
    expectNext (peer, "/roll", { 10.0f }, 1e-3f);
    expectNext (peer, "/yaw", { 0.0f }, 1e-3f);

    const auto status = polledStatus();
    EXPECT_EQ (status.activity.elsewhereSinceStart, 2u);
    EXPECT_EQ (status.activity.malformedSinceStart, 0u);
    EXPECT_EQ (status.activity.otherSinceStart, 0u);
    EXPECT_TRUE (StatusText::rateLine (status).contains (" since the input started, from elsewhere: "))
        << StatusText::rateLine (status);
    EXPECT_TRUE (StatusText::rateLine (status).contains (", 2 since the input started, last sample"))
        << StatusText::rateLine (status);

    // An empty list takes any sender again, without letting go of the port.
    engine.setTrackerFrom ("");
    other.send ("127.0.0.1", port, ypr (0.0f, 0.0f, -20.0f));
    expectNext (peer, "/roll", { -20.0f }, 1e-3f);
    expectNext (peer, "/yaw", { 0.0f }, 1e-3f);
    EXPECT_EQ (polledStatus().activity.elsewhereSinceStart, 2u);
}

TEST_F (EngineSenders, AHostNameIsTakenOnceItIsFoundAndNothingFromElsewhereBefore)
{
    // localhost is 127.0.0.1 in /etc/hosts; until its lookup ends no sender is taken.
    // A name under .invalid is never found: it is named, and the other still taken.
    engine.setTrackerFrom ("localhost, nothing.invalid");
    ASSERT_TRUE (engine.startOscInput());
    Sender listed ("127.0.0.1"), other (otherAddress);

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    // Each round: the other sender's turn, which must never come out, then the named
    // one's tilt, which comes out once the name is found.
    for (auto round = 1;; ++round)
    {
        ASSERT_LT (juce::Time::getMillisecondCounter(), deadline) << "localhost never taken";
        engine.poll();
        other.send ("127.0.0.1", port, ypr (60.0f, 0.0f, 0.0f));
        listed.send ("127.0.0.1", port, ypr (0.0f, 0.0f, (float) round));

        if (const auto m = peer.receive (100))
        {
            // This round's tilt, or an earlier one's still on its way.
            EXPECT_EQ (m->address, "/roll");
            ASSERT_EQ (m->values.size(), 1u);
            EXPECT_TRUE (m->values[0] >= 1.0f && m->values[0] <= (float) round
                         && std::abs (m->values[0] - std::round (m->values[0])) < 1e-3f) << m->values[0];
            expectNext (peer, "/yaw", { 0.0f }, 1e-3f);
            break;
        }
    }

    EXPECT_EQ (polledStatus().sendersNotFound, juce::StringArray ("nothing.invalid"));
    EXPECT_TRUE (StatusText::inputLine (polledStatus()).endsWith ("; trackerFrom: no address found for nothing.invalid"
                                                                   " (looked up again every 30 s)"))
        << StatusText::inputLine (polledStatus());

    // A list without the name forgets it at once.
    engine.setTrackerFrom ("127.0.0.1");
    EXPECT_TRUE (polledStatus().sendersNotFound.isEmpty());
}

TEST_F (EngineSenders, BoundToLoopbackTheOtherAddressIsNotReachedAndBoundToAllItIs)
{
    engine.setTrackerListenOn (true);
    ASSERT_TRUE (engine.startOscInput());
    const auto portText = juce::String (port);
    EXPECT_EQ (StatusText::input (engine.getStatus()).text, "listening on 127.0.0.1:" + portText);
    EXPECT_EQ (StatusText::inputLine (engine.getStatus()),
               "input: OSC, listening on UDP port 127.0.0.1:" + portText + " for /bridge/quat");

    // The other address of this machine finds no one at the port; loopback does.
    Sender sender (otherAddress);
    sender.send (otherAddress, port, ypr (0.0f, 0.0f, 40.0f));
    sender.send ("127.0.0.1", port, ypr (0.0f, 0.0f, 5.0f));
    expectNext (peer, "/roll", { 5.0f }, 1e-3f);
    expectNext (peer, "/yaw", { 0.0f }, 1e-3f);
    EXPECT_EQ (polledStatus().activity.elsewhereSinceStart, 0u) << "not received at all, so not counted";

    // Held by another program on loopback: the texts name the address too.
    {
        engine.stopOscInput();
        juce::DatagramSocket holder (false);
        ASSERT_TRUE (UdpSockets::bindExclusively (holder, port, "127.0.0.1"));
        EXPECT_FALSE (engine.startOscInput());
        EXPECT_EQ (StatusText::input (engine.getStatus()).text, "port 127.0.0.1:" + portText + " in use");
        EXPECT_EQ (StatusText::inputLine (engine.getStatus()),
                   "input: OSC, UDP port 127.0.0.1:" + portText + " is in use by another program: nothing is received");
    }

    // All interfaces: bound again at once, and reached at the other address.
    ASSERT_TRUE (engine.startOscInput());
    engine.setTrackerListenOn (false);
    EXPECT_EQ (engine.getStatus().osc, EngineStatus::OscInput::listening);
    EXPECT_EQ (StatusText::input (engine.getStatus()).text, "listening on " + portText);
    sender.send (otherAddress, port, ypr (0.0f, 0.0f, 40.0f));
    expectNext (peer, "/roll", { 40.0f }, 1e-3f);
    expectNext (peer, "/yaw", { 0.0f }, 1e-3f);
}
