#include "EngineTestSupport.h"
#include "support/FreeUdpPort.h"
#include "support/AxisRotation.h"
#include "support/RawOsc.h"

#include <limits>
#include <utility>

#if JUCE_LINUX
 #include <sys/socket.h>
#endif

using namespace EngineTestSupport;
using TestSupport::aboutAxis;

namespace
{
// The engine listens on the tracker port; a JUCE sender plays the tracker and the
// test peer receives the output.
class EngineInput  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mainOutput = outputTo ("127.0.0.1", peer.getPort());
        mainOutput.roll = { true, "/roll", 0.0f, 1.0f };
        engine.setOutputs (mainOutput, {});
        ASSERT_TRUE (engine.startOscInput());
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
    OutputSettings mainOutput;
    TrackingEngine engine;
    juce::OSCSender tracker;
};
}

TEST_F (EngineInput, AQuaternionMessageProducesEveryEnabledOutput)
{
    TestSupport::switchOnEveryMessageInUnitRanges (mainOutput);
    engine.setOutputs (mainOutput, {});
    sendQuat (1.0f, 0.0f, 0.0f, 0.0f);

    expectNext (peer, "/quat", { 1.0f, 0.0f, -0.0f, 0.0f });
    expectNext (peer, "/roll", { 0.5f });
    expectNext (peer, "/pitch", { 0.5f });
    expectNext (peer, "/yaw", { 0.5f });
    expectNext (peer, "/rpy", { 0.5f, 0.5f, 0.5f });
    EXPECT_EQ (engine.getScaledRoll(), 0.5f);
}

TEST_F (EngineInput, OtherMessagesAreIgnored)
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

TEST_F (EngineInput, NumbersCountByTheirValueAndOtherArgumentsDropTheMessage)
{
    mainOutput.pitch = { true, "/pitch", 0.0f, 1.0f };
    engine.setOutputs (mainOutput, {});

    // (1, int 1, 0, 0) is a quarter turn about X: the integer counts as 1.
    ASSERT_TRUE (tracker.send (juce::OSCAddressPattern ("/bridge/quat"), 1.0f, (juce::int32) 1, 0.0f, 0.0f));
    expectNext (peer, "/roll", { 0.5f });
    expectNext (peer, "/pitch", { 0.75f });

    // float64, which the OSC library cannot read, is read all the same.
    juce::DatagramSocket raw;
    const auto doubles = RawOsc::message ("/bridge/quat", ",dddd").d (1.0).d (0.0).d (0.0).d (0.0).bytes;
    ASSERT_EQ (raw.write ("127.0.0.1", 8888, doubles.data(), (int) doubles.size()), (int) doubles.size());
    expectNext (peer, "/roll", { 0.5f });
    expectNext (peer, "/pitch", { 0.5f });

    // A string among the numbers drops the message: never a guessed 0.
    ASSERT_TRUE (tracker.send (juce::OSCAddressPattern ("/bridge/quat"), 1.0f, juce::String ("1"), 0.0f, 0.0f));
    expectNothingBeforeMarker();
}

TEST_F (EngineInput, TheInputKeyAndTheAngleAddressShapeTheSample)
{
    engine.setInputKey (InputKey::parse (InputKeys::wLast).key.value());

    // x, y, z, w: a quarter turn about Y.
    sendQuat (0.0f, 0.70710677f, 0.0f, 0.70710677f);
    expectNext (peer, "/roll", { 0.75f }, 1e-4f);

    // Three angles are read in the program's convention; the key does not apply.
    ASSERT_TRUE (tracker.send (juce::OSCAddressPattern ("/bridge/ypr"), 0.0f, 0.0f, -45.0f));
    expectNext (peer, "/roll", { 0.375f }, 1e-4f);
}

TEST_F (EngineInput, ResetMessageRecentresLikeTheResetButton)
{
    mainOutput.yaw = { true, "/yaw", -180.0f, 180.0f };
    engine.setOutputs (mainOutput, {});
    const auto turned = aboutAxis (2, -30.0);

    sendQuat ((float) turned.w, 0.0f, 0.0f, (float) turned.z);
    expectNext (peer, "/roll", { 0.5f });
    expectNext (peer, "/yaw", { 30.0f }, 1e-4f);

    // Any arguments; messages are handled in order, so the next sample reads zero.
    ASSERT_TRUE (tracker.send (juce::OSCAddressPattern ("/bridge/reset"), juce::String ("now")));
    sendQuat ((float) turned.w, 0.0f, 0.0f, (float) turned.z);
    expectNext (peer, "/roll", { 0.5f });
    expectNext (peer, "/yaw", { 0.0f }, 1e-4f);
}

TEST_F (EngineInput, CalibrateMessageStartsTheMountingCalibrationLikeItsButton)
{
    EXPECT_FALSE (engine.getCalibration().active);

    // Handled in order: once the marker's output is here, the calibration runs, and
    // the samples still go out meanwhile.
    ASSERT_TRUE (tracker.send (juce::OSCMessage (juce::OSCAddressPattern ("/bridge/calibrate"))));
    expectNothingBeforeMarker();

    auto state = engine.getCalibration();
    EXPECT_TRUE (state.active);
    EXPECT_EQ (state.step, CalibrationSteps::Step::lookAhead);
    EXPECT_EQ (state.startCount, 1);

    // A second one starts it over; a message at another address does not.
    ASSERT_TRUE (tracker.send (juce::OSCMessage (juce::OSCAddressPattern ("/bridge/calibrate"))));
    ASSERT_TRUE (tracker.send (juce::OSCMessage (juce::OSCAddressPattern ("/bridge/calibrate/now"))));
    expectNothingBeforeMarker();
    EXPECT_EQ (engine.getCalibration().startCount, 2);

    engine.cancelCalibration();
    EXPECT_FALSE (engine.getCalibration().active);
}

TEST_F (EngineInput, OpentracksUdpDatagramsArriveOnTheTrackerPort)
{
    mainOutput.pitch = { true, "/pitch", -180.0f, 180.0f };
    mainOutput.yaw = { true, "/yaw", -180.0f, 180.0f };
    engine.setOutputs (mainOutput, {});

    juce::DatagramSocket raw;
    const auto send = [&raw] (const std::string& bytes)
    {
        ASSERT_EQ (raw.write ("127.0.0.1", 8888, bytes.data(), (int) bytes.size()), (int) bytes.size());
    };

    // Turned right 30 degrees and looking up 10: yaw and pitch keep opentrack's sign.
    send (opentrackDatagram (12.0, -3.0, 40.0, 30.0, 10.0, 0.0));
    expectNext (peer, "/roll", { 0.5f }, 1e-5f);
    expectNext (peer, "/pitch", { 10.0f }, 1e-3f);
    expectNext (peer, "/yaw", { 30.0f }, 1e-3f);

    // Not finite, or not 48 bytes: nothing.
    send (opentrackDatagram (0.0, 0.0, 0.0, std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0));
    send (opentrackDatagram (0.0, 0.0, 0.0, 30.0, 10.0, 0.0).substr (0, 40));
    expectNothingBeforeMarker();
}

TEST_F (EngineInput, SamplesWithoutDirectionAreDropped)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    sendQuat (0.70710677f, 0.0f, -0.70710677f, 0.0f);
    expectNext (peer, "/roll", { 0.25f }, 1e-4f);

    ASSERT_TRUE (tracker.send ("/bridge/quat", (juce::int32) 0, (juce::int32) 0, (juce::int32) 0, (juce::int32) 0));
    expectNothingBeforeMarker();
    sendQuat (0.0f, 0.0f, 0.0f, 0.0f);
    expectNothingBeforeMarker();
    sendQuat (nan, 0.0f, 0.0f, 0.0f);
    expectNothingBeforeMarker();
    sendQuat (1.0f, inf, 0.0f, 0.0f);
    expectNothingBeforeMarker();

    EXPECT_NEAR (engine.getScaledRoll(), 0.75f, 1e-4f);
}

TEST_F (EngineInput, ABundleYieldsOneSampleFromItsFirstMessageThatIsOne)
{
    juce::OSCBundle two;
    two.addElement (juce::OSCMessage ("/bridge/quat", 0.70710677f, 0.0f, -0.70710677f, 0.0f));
    two.addElement (juce::OSCMessage ("/bridge/quat", 1.0f, 0.0f, 0.0f, 0.0f));
    ASSERT_TRUE (tracker.send (two));
    expectNext (peer, "/roll", { 0.25f }, 1e-4f);
    expectNothingBeforeMarker();

    // A nested bundle is not read; the message after it is.
    juce::OSCBundle nested;
    nested.addElement (two);
    nested.addElement (juce::OSCMessage ("/bridge/quat", 1.0f, 0.0f, 0.0f, 0.0f));
    ASSERT_TRUE (tracker.send (nested));
    expectNext (peer, "/roll", { 0.5f }, 1e-4f);
    expectNothingBeforeMarker();

    juce::OSCBundle onlyNested;
    onlyNested.addElement (two);
    ASSERT_TRUE (tracker.send (onlyNested));
    expectNothingBeforeMarker();

    ASSERT_TRUE (tracker.send (juce::OSCBundle()));
    expectNothingBeforeMarker();
}

TEST_F (EngineInput, StartingTwiceListensOnceAndStoppingSilences)
{
    EXPECT_TRUE (engine.startOscInput());
    sendQuat (1.0f, 0.0f, 0.0f, 0.0f);
    expectNext (peer, "/roll", { 0.5f });
    expectNothingBeforeMarker();

    EXPECT_TRUE (engine.stopOscInput());
    sendQuat (1.0f, 0.0f, 0.0f, 0.0f);

    // Restarting works with the listener still registered.
    EXPECT_TRUE (engine.startOscInput());
    expectNothingBeforeMarker();
}

TEST (EngineInputPort, StartFailsWhileAnySocketHoldsThePort)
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
            TrackingEngine engine;
            EXPECT_FALSE (engine.startOscInput());
            EXPECT_TRUE (engine.stopOscInput());
        }

        holder.reset();

        TrackingEngine engine;
        EXPECT_TRUE (engine.startOscInput());
    }
}

TEST (EngineInputPort, APortHeldElsewhereIsReportedInUseWithItsNumber)
{
    TrackingEngine engine;
    EXPECT_EQ (engine.getStatus().input, EngineStatus::Input::none);

    {
        juce::DatagramSocket holder (false);
        ASSERT_TRUE (holder.bindToPort (8888));
        EXPECT_FALSE (engine.startOscInput());

        const auto status = engine.getStatus();
        EXPECT_EQ (status.input, EngineStatus::Input::osc);
        EXPECT_EQ (status.osc, EngineStatus::OscInput::portInUse);
        EXPECT_EQ (StatusText::input (status).text, "port 8888 in use");
        EXPECT_EQ (StatusText::input (status).tone, StatusText::Tone::attention);
        EXPECT_TRUE (StatusText::inputLine (status).contains ("UDP port 8888 is in use")) << StatusText::inputLine (status);
    }

    // Once it is free, the next start listens and says so.
    ASSERT_TRUE (engine.startOscInput());
    EXPECT_EQ (StatusText::input (engine.getStatus()).text, "listening on 8888");

    EXPECT_TRUE (engine.stopOscInput());
    EXPECT_EQ (engine.getStatus().input, EngineStatus::Input::none);
}

TEST_F (EngineInput, MalformedTrackerMessagesAreCountedOtherTrafficIsNot)
{
    const auto malformed = [this]
    {
        engine.poll();
        return engine.getStatus().activity.malformedSinceStart;
    };
    EXPECT_EQ (malformed(), 0u);

    // Meant for the tracker input, but not a sample: counted.
    ASSERT_TRUE (tracker.send (juce::OSCMessage ("/bridge/quat", 1.0f, 0.0f, 0.0f)));
    ASSERT_TRUE (tracker.send (juce::OSCBundle()));
    sendQuat (0.0f, 0.0f, 0.0f, 0.0f);
    expectNothingBeforeMarker();
    EXPECT_EQ (malformed(), 2u);

    // Another program's messages are none of the tracker's business: counted apart.
    // (The empty bundle above held no message for it either.)
    ASSERT_TRUE (tracker.send (juce::OSCMessage ("/other/thing", 1.0f)));
    expectNothingBeforeMarker();
    EXPECT_EQ (malformed(), 2u);
    EXPECT_EQ (engine.getStatus().activity.otherSinceStart, 2u) << "as of the poll in malformed()";

    const auto status = engine.getStatus();
    EXPECT_TRUE (status.activity.hadSample);
    EXPECT_EQ (status.input, EngineStatus::Input::osc);
}

TEST (EngineInputPort, ASecondInstanceGetsThePortOnlyOnceTheFirstLetsGo)
{
    OscTestPeer firstPeer, secondPeer;
    TrackingEngine first, second;

    for (auto [engine, peer] : { std::pair (&first, &firstPeer), std::pair (&second, &secondPeer) })
    {
        auto output = outputTo ("127.0.0.1", peer->getPort());
        output.roll = { true, "/roll", 0.0f, 1.0f };
        engine->setOutputs (output, {});
    }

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

TEST (EngineInputPort, TheChosenPortIsListenedOnAndAChangeWhileListeningFreesTheOldOne)
{
    OscTestPeer peer;
    TrackingEngine engine;
    auto output = outputTo ("127.0.0.1", peer.getPort());
    output.roll = { true, "/roll", 0.0f, 1.0f };
    engine.setOutputs (output, {});

    const auto chosen = TestSupport::freeUdpPort();
    ASSERT_GT (chosen, 0);
    const auto chosenText = juce::String (chosen);

    // Held by another program: the status names the chosen port, not 8888.
    {
        juce::DatagramSocket holder (false);
        ASSERT_TRUE (holder.bindToPort (chosen));
        engine.setTrackerPort (chosen);
        EXPECT_FALSE (engine.startOscInput());
        EXPECT_EQ (StatusText::input (engine.getStatus()).text, "port " + chosenText + " in use");
        EXPECT_TRUE (StatusText::inputLine (engine.getStatus()).contains ("UDP port " + chosenText + " is in use"))
            << StatusText::inputLine (engine.getStatus());
    }

    // Back on 8888 and listening, then moved while listening.
    engine.setTrackerPort (TrackerAddresses::port);
    ASSERT_TRUE (engine.startOscInput());
    EXPECT_EQ (StatusText::input (engine.getStatus()).text, "listening on 8888");

    engine.setTrackerPort (chosen);
    EXPECT_EQ (engine.getStatus().osc, EngineStatus::OscInput::listening);
    EXPECT_EQ (StatusText::input (engine.getStatus()).text, "listening on " + chosenText);

    juce::DatagramSocket onOldPort (false);
    EXPECT_TRUE (onOldPort.bindToPort (TrackerAddresses::port)) << "8888 was not let go";

    juce::OSCSender tracker;
    ASSERT_TRUE (tracker.connect ("127.0.0.1", chosen));
    ASSERT_TRUE (tracker.send ("/bridge/quat", 1.0f, 0.0f, 0.0f, 0.0f));
    expectNext (peer, "/roll", { 0.5f });

    // Off, a change binds nothing: the next start takes it.
    ASSERT_TRUE (engine.stopOscInput());
    engine.setTrackerPort (TrackerAddresses::port);
    EXPECT_EQ (engine.getStatus().input, EngineStatus::Input::none);
}
