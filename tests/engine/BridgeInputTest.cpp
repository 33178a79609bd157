#include "BridgeTestSupport.h"

#include <limits>

#if JUCE_LINUX
 #include <sys/socket.h>
#endif

using namespace BridgeTestSupport;

namespace
{
// The engine listens on the tracker port; a JUCE sender plays the tracker and the
// test peer receives the output.
class BridgeInput  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bridge.setOscTarget ("127.0.0.1", peer.getPort());
        bridge.setRollOutput (true, "/roll", 0.0f, 1.0f);
        ASSERT_TRUE (bridge.startOscInput());
        ASSERT_TRUE (tracker.connect ("127.0.0.1", 8888));
    }

    void sendQuat (float w, float x, float y, float z, const juce::String& address = "/bridge/quat")
    {
        ASSERT_TRUE (tracker.send (juce::OSCAddressPattern (address), w, x, y, z));
    }

    // A quarter turn about Y (roll 0.75) sent after something that must produce
    // nothing: its roll message has to be the next datagram.
    void expectNothingBeforeMarker()
    {
        sendQuat (0.70710677f, 0.0f, 0.70710677f, 0.0f);
        expectNext (peer, "/roll", { 0.75f }, 1e-4f);
    }

    OscTestPeer peer;
    Bridge bridge;
    juce::OSCSender tracker;
};
}

TEST_F (BridgeInput, AQuaternionMessageProducesEveryEnabledOutput)
{
    enableAllOutputs (bridge);
    sendQuat (1.0f, 0.0f, 0.0f, 0.0f);

    expectNext (peer, "/quat", { 1.0f, 0.0f, -0.0f, 0.0f });
    expectNext (peer, "/roll", { 0.5f });
    expectNext (peer, "/pitch", { 0.5f });
    expectNext (peer, "/yaw", { 0.5f });
    expectNext (peer, "/rpy", { 0.5f, 0.5f, 0.5f });
    EXPECT_EQ (bridge.getScaledRoll(), 0.5f);
}

TEST_F (BridgeInput, OtherMessagesAreIgnored)
{
    const juce::OSCMessage cases[] = {
        { "/bridge/quat", 1.0f, 0.0f, 0.0f },
        { "/bridge/quat", 1.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { "/Bridge/Quat", 1.0f, 0.0f, 0.0f, 0.0f },
        { "/bridge/quat/next", 1.0f, 0.0f, 0.0f, 0.0f },
        { "/bridge/quaternion", 1.0f, 0.0f, 0.0f, 0.0f },
    };

    for (const auto& m : cases)
    {
        SCOPED_TRACE (m.getAddressPattern().toString() + " with " + juce::String (m.size()) + " arguments");
        ASSERT_TRUE (tracker.send (m));
        expectNothingBeforeMarker();
    }

    // Not OSC at all: discarded by the library.
    juce::DatagramSocket raw;
    ASSERT_EQ (raw.write ("127.0.0.1", 8888, "garbage!", 8), 8);
    expectNothingBeforeMarker();
}

TEST_F (BridgeInput, ArgumentsOfOtherTypesCountAsZero)
{
    bridge.setPitchOutput (true, "/pitch", 0.0f, 1.0f);

    // (1, int 1, 0, 0) is the identity, where (1, 1, 0, 0) would be a quarter turn about X.
    ASSERT_TRUE (tracker.send (juce::OSCAddressPattern ("/bridge/quat"), 1.0f, (juce::int32) 1, 0.0f, 0.0f));
    expectNext (peer, "/roll", { 0.5f });
    expectNext (peer, "/pitch", { 0.5f });
}

TEST_F (BridgeInput, SamplesWithoutDirectionAreDropped)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    sendQuat (0.70710677f, 0.0f, -0.70710677f, 0.0f);
    expectNext (peer, "/roll", { 0.25f }, 1e-4f);

    ASSERT_TRUE (tracker.send ("/bridge/quat", (juce::int32) 1, (juce::int32) 0, (juce::int32) 0, (juce::int32) 0));
    expectNothingBeforeMarker();
    sendQuat (0.0f, 0.0f, 0.0f, 0.0f);
    expectNothingBeforeMarker();
    sendQuat (nan, 0.0f, 0.0f, 0.0f);
    expectNothingBeforeMarker();
    sendQuat (1.0f, inf, 0.0f, 0.0f);
    expectNothingBeforeMarker();

    EXPECT_NEAR (bridge.getScaledRoll(), 0.75f, 1e-4f);
}

TEST_F (BridgeInput, ABundleYieldsOneSampleFromItsFirstMessage)
{
    juce::OSCBundle two;
    two.addElement (juce::OSCMessage ("/bridge/quat", 0.70710677f, 0.0f, -0.70710677f, 0.0f));
    two.addElement (juce::OSCMessage ("/bridge/quat", 1.0f, 0.0f, 0.0f, 0.0f));
    ASSERT_TRUE (tracker.send (two));
    expectNext (peer, "/roll", { 0.25f }, 1e-4f);
    expectNothingBeforeMarker();

    juce::OSCBundle nested;
    nested.addElement (two);
    nested.addElement (juce::OSCMessage ("/bridge/quat", 1.0f, 0.0f, 0.0f, 0.0f));
    ASSERT_TRUE (tracker.send (nested));
    expectNothingBeforeMarker();

    ASSERT_TRUE (tracker.send (juce::OSCBundle()));
    expectNothingBeforeMarker();
}

TEST_F (BridgeInput, StartingTwiceListensOnceAndStoppingSilences)
{
    EXPECT_TRUE (bridge.startOscInput());
    sendQuat (1.0f, 0.0f, 0.0f, 0.0f);
    expectNext (peer, "/roll", { 0.5f });
    expectNothingBeforeMarker();

    EXPECT_TRUE (bridge.stopOscInput());
    sendQuat (1.0f, 0.0f, 0.0f, 0.0f);

    // Restarting works with the listener still registered.
    EXPECT_TRUE (bridge.startOscInput());
    expectNothingBeforeMarker();
}

TEST (BridgeInputPort, StartFailsWhileAnySocketHoldsThePort)
{
    // Whatever options the holder used (JUCE's own sockets ask for address reuse),
    // binding beside it would split the datagrams between the two.
    struct Holder { const char* name; bool reuseAddress, reusePort; };

    for (const auto holderCase : { Holder { "no reuse", false, false },
                                   Holder { "address reuse", true, false },
                                   Holder { "address and port reuse", true, true } })
    {
        SCOPED_TRACE (holderCase.name);

        auto holder = std::make_unique<juce::DatagramSocket> (false);
        ASSERT_TRUE (holder->setEnablePortReuse (holderCase.reuseAddress));

        if (holderCase.reusePort)
        {
           #if JUCE_LINUX
            const int on = 1;
            ASSERT_EQ (::setsockopt (holder->getRawSocketHandle(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof (on)), 0);
           #else
            continue;
           #endif
        }

        ASSERT_TRUE (holder->bindToPort (8888));

        {
            Bridge bridge;
            EXPECT_FALSE (bridge.startOscInput());
            EXPECT_TRUE (bridge.stopOscInput());
        }

        holder.reset();

        Bridge bridge;
        EXPECT_TRUE (bridge.startOscInput());
    }
}

TEST (BridgeInputPort, ASecondInstanceGetsThePortOnlyOnceTheFirstLetsGo)
{
    OscTestPeer firstPeer, secondPeer;
    Bridge first, second;
    first.setOscTarget ("127.0.0.1", firstPeer.getPort());
    second.setOscTarget ("127.0.0.1", secondPeer.getPort());

    for (auto* bridge : { &first, &second })
        bridge->setRollOutput (true, "/roll", 0.0f, 1.0f);

    juce::OSCSender tracker;
    ASSERT_TRUE (tracker.connect ("127.0.0.1", 8888));
    const auto sendIdentity = [&] { ASSERT_TRUE (tracker.send (juce::OSCAddressPattern ("/bridge/quat"), 1.0f, 0.0f, 0.0f, 0.0f)); };

    ASSERT_TRUE (first.startOscInput());
    EXPECT_FALSE (second.startOscInput());

    // Nor can a socket asking for address reuse, as a JUCE program's does, join in.
    juce::DatagramSocket reusing (false);
    EXPECT_FALSE (reusing.bindToPort (8888));

    // The first keeps every sample.
    for (int i = 0; i < 3; ++i)
    {
        sendIdentity();
        expectNext (firstPeer, "/roll", { 0.5f });
    }

    EXPECT_TRUE (first.stopOscInput());
    ASSERT_TRUE (second.startOscInput());
    sendIdentity();
    expectNext (secondPeer, "/roll", { 0.5f });

    // And a restart of the first is refused while the second listens.
    EXPECT_FALSE (first.startOscInput());
}
