#include "EngineTestSupport.h"

#include "engine/configuration/ConfigurationRunner.h"
#include "support/OscSink.h"
#include "support/TestOutputs.h"

#include <atomic>
#include <map>
#include <thread>

using namespace EngineTestSupport;

namespace
{
/** Everything on: the quaternion in IEM SceneRotator's order, the angles in degrees. */
OutputSettings mainSettings()
{
    return TestSupport::everyMessage();
}

/** A receiver that takes the quaternion alone, w last and two signs turned. */
OutputSettings quaternionReceiver()
{
    OutputSettings s;
    s.quatEnabled = true;
    s.quatAddress = "/quaternion";
    s.quatOrder = { 1, 2, 3, 0 };
    s.quatSigns = { -1, 1, -1, 1 };
    return s;
}

/** A receiver of angles in ranges of its own (one reversed), and the combined
    message in another order. */
OutputSettings anglesReceiver()
{
    OutputSettings s;
    s.roll = { true, "/r", 0.0f, 1.0f };
    s.pitch = { false, "/p", 0.0f, 1.0f };
    s.yaw = { true, "/y", 1.0f, -1.0f };
    s.combinedEnabled = true;
    s.combinedAddress = "/rotation";
    s.combinedOrder = "pyr";
    return s;
}

int messagesPerSample (const OutputSettings& s)
{
    return (s.quatEnabled ? 1 : 0) + (s.roll.enabled ? 1 : 0) + (s.pitch.enabled ? 1 : 0)
         + (s.yaw.enabled ? 1 : 0) + (s.combinedEnabled ? 1 : 0);
}

/** Gives a bridge's main output these settings. */
void applyAsMain (TrackingEngine& engine, const OutputSettings& s)
{
    engine.setOutputs (s, {});
}

OutputSettings aimedAt (OutputSettings s, const OscTestPeer& peer)
{
    s.host = "127.0.0.1";
    s.port = peer.getPort();
    return s;
}

/** Orientations all over the sphere, the same every run. */
std::vector<Quaternion> samples (int count)
{
    juce::Random random (1234);
    std::vector<Quaternion> result;

    for (int i = 0; i < count; ++i)
        result.push_back ({ random.nextDouble() * 2.0 - 1.0, random.nextDouble() * 2.0 - 1.0,
                            random.nextDouble() * 2.0 - 1.0, random.nextDouble() * 2.0 - 1.0 });

    return result;
}

/** The next datagrams of a peer, as many as asked for; fewer when they do not come. */
std::vector<TestSupport::ReceivedMessage> receive (OscTestPeer& peer, int count)
{
    std::vector<TestSupport::ReceivedMessage> messages;

    for (int i = 0; i < count; ++i)
        if (auto m = peer.receive())
            messages.push_back (std::move (*m));

    return messages;
}
} // namespace

TEST (EngineReceivers, EachReceiverGetsExactlyWhatTheMainOutputWouldSendWithItsSettings)
{
    // The engine under test: its main output and two receivers on three ports.
    OscTestPeer mainPeer, quaternionPeer, anglesPeer;
    TrackingEngine engine;
    const auto mainOutput = aimedAt (mainSettings(), mainPeer);
    applyAsMain (engine, mainOutput);
    engine.setOutputs (mainOutput, { aimedAt (quaternionReceiver(), quaternionPeer), aimedAt (anglesReceiver(), anglesPeer) });

    // What a main output with each receiver's settings sends, from the same samples.
    OscTestPeer quaternionReference, anglesReference;
    TrackingEngine quaternionAlone, anglesAlone;
    applyAsMain (quaternionAlone, aimedAt (quaternionReceiver(), quaternionReference));
    applyAsMain (anglesAlone, aimedAt (anglesReceiver(), anglesReference));

    struct Output
    {
        const char* name;
        OscTestPeer& peer;
        OscTestPeer* reference;
        int perSample;
    };

    Output outputs[] = {
        { "main", mainPeer, nullptr, messagesPerSample (mainSettings()) },
        { "quaternion receiver", quaternionPeer, &quaternionReference, messagesPerSample (quaternionReceiver()) },
        { "angles receiver", anglesPeer, &anglesReference, messagesPerSample (anglesReceiver()) },
    };

    const auto poses = samples (200);
    std::map<juce::String, int> received;

    for (size_t i = 0; i < poses.size(); ++i)
    {
        SCOPED_TRACE ("sample " + juce::String ((int) i));

        // The reference changes halfway, for all alike.
        if (i == poses.size() / 2)
            for (auto* b : { &engine, &quaternionAlone, &anglesAlone })
                b->resetOrientation();

        for (auto* b : { &engine, &quaternionAlone, &anglesAlone })
            b->processSample (poses[i]);

        // Each sample's datagrams are read before the next is sent: none is lost in
        // a full socket buffer, and each belongs to its sample.
        for (auto& output : outputs)
        {
            const auto got = receive (output.peer, output.perSample);
            ASSERT_EQ ((int) got.size(), output.perSample) << output.name;
            received[output.name] += (int) got.size();

            if (output.reference == nullptr)
                continue;

            const auto expected = receive (*output.reference, output.perSample);
            ASSERT_EQ (expected.size(), got.size());

            for (size_t k = 0; k < got.size(); ++k)
                ASSERT_EQ (got[k].bytes, expected[k].bytes) << output.name << ", " << got[k].address;
        }
    }

    // Nothing more came in between: the next datagram of each is a marker sample's,
    // the last pose again once it is the reference.
    engine.resetOrientation();
    engine.processSample (poses.back());
    expectNext (mainPeer, "/SceneRotator/quaternions", { 1.0f, 0.0f, 0.0f, 0.0f });
    expectNext (quaternionPeer, "/quaternion", { 0.0f, 0.0f, 0.0f, 1.0f });
    expectNext (anglesPeer, "/r", { 0.5f });

    EXPECT_EQ (received["main"], 200 * 5);
    EXPECT_EQ (received["quaternion receiver"], 200);
    EXPECT_EQ (received["angles receiver"], 200 * 3);
}

TEST (EngineReceivers, ValuesFollowEachReceiversOwnSettings)
{
    OscTestPeer mainPeer, quaternionPeer, anglesPeer;
    TrackingEngine engine;
    const auto mainOutput = aimedAt (mainSettings(), mainPeer);
    applyAsMain (engine, mainOutput);
    engine.setOutputs (mainOutput, { aimedAt (quaternionReceiver(), quaternionPeer), aimedAt (anglesReceiver(), anglesPeer) });

    // 90 degrees of yaw to the right, then 30 of roll.
    engine.processSample (Orientation::fromEulerAngles (90.0, 0.0, 0.0));
    const auto q = Orientation::fromEulerAngles (90.0, 0.0, 0.0);
    expectNext (quaternionPeer, "/quaternion", { (float) -q.x, (float) q.y, (float) -q.z, (float) q.w });
    expectNext (anglesPeer, "/r", { 0.5f });
    expectNext (anglesPeer, "/y", { -0.5f }, 1e-4f);
    expectNext (anglesPeer, "/rotation", { 0.5f, -0.5f, 0.5f }, 1e-4f);
    expectNext (mainPeer, "/SceneRotator/quaternions", { (float) q.w, (float) q.x, (float) -q.y, (float) q.z });
    mainPeer.drain();

    engine.processSample (Orientation::fromEulerAngles (0.0, 0.0, 30.0));
    expectNext (anglesPeer, "/r", { 210.0f / 360.0f }, 1e-5f);
    expectNext (anglesPeer, "/y", { 0.0f }, 1e-5f);
}

TEST (EngineReceivers, SwitchingAReceiverOffStopsItsMessagesFromTheNextSample)
{
    OscTestPeer mainPeer, first, second;
    TrackingEngine engine;
    const auto mainOutput = aimedAt (mainSettings(), mainPeer);
    applyAsMain (engine, mainOutput);

    auto one = aimedAt (anglesReceiver(), first);
    auto two = aimedAt (anglesReceiver(), second);
    one.roll.address = "/one";
    two.roll.address = "/two";

    engine.setOutputs (mainOutput, { one, two });
    engine.processSample (Orientation::aboutAxis (1, 10.0));
    const auto secondsSender = second.receive();
    ASSERT_TRUE (secondsSender.has_value());
    first.drain();
    second.drain();

    // The first off: the very next sample reaches only the second.
    engine.setOutputs (mainOutput, { two });
    engine.processSample (Orientation::aboutAxis (1, 20.0));

    // Back on: the first's next datagram is this sample's, so nothing came in between.
    engine.setOutputs (mainOutput, { one, two });
    engine.processSample (Orientation::aboutAxis (1, 30.0));
    expectNext (first, "/one", { 210.0f / 360.0f }, 1e-5f);

    // The second kept its destination all along: same socket, never reopened.
    const auto twenty = second.receive();
    ASSERT_TRUE (twenty.has_value());
    EXPECT_EQ (twenty->address, "/two");
    EXPECT_NEAR (twenty->values.at (0), 200.0f / 360.0f, 1e-5f);
    EXPECT_EQ (twenty->senderPort, secondsSender->senderPort);

    // All off: the main output goes on alone.
    engine.setOutputs (mainOutput, {});
    first.drain();
    second.drain();
    engine.processSample (Orientation::aboutAxis (1, 40.0));
    engine.setOutputs (mainOutput, { one });
    engine.processSample (Orientation::aboutAxis (1, 50.0));
    expectNext (first, "/one", { 230.0f / 360.0f }, 1e-5f);
    EXPECT_EQ ((int) receive (mainPeer, 4 * 5).size(), 4 * 5);
}

TEST (EngineReceivers, ARejectedAddressOrABadDestinationTouchesOnlyItsOwnReceiver)
{
    OscTestPeer mainPeer, rejecting, fine;
    TrackingEngine engine;
    const auto mainOutput = aimedAt (mainSettings(), mainPeer);
    applyAsMain (engine, mainOutput);

    auto withBadAddress = aimedAt (anglesReceiver(), rejecting);
    withBadAddress.roll.address = "/ro ll";

    auto noHost = anglesReceiver();
    auto badPort = aimedAt (anglesReceiver(), fine);
    badPort.port = 70000;

    engine.setOutputs (mainOutput, { withBadAddress, noHost, badPort, aimedAt (anglesReceiver(), fine) });
    engine.processSample (Orientation::aboutAxis (1, 60.0));

    // The rejected roll alone is missing; the rest of that receiver's messages go out.
    expectNext (rejecting, "/y", { 0.0f }, 1e-5f);
    expectNext (rejecting, "/rotation", { 0.5f, 0.0f, 240.0f / 360.0f }, 1e-5f);
    expectNext (fine, "/r", { 240.0f / 360.0f }, 1e-5f);
    EXPECT_EQ ((int) receive (mainPeer, 5).size(), 5);

    const auto status = engine.getStatus();
    ASSERT_EQ (status.receivers.size(), 4u);
    EXPECT_EQ (status.receivers[0].output, EngineStatus::Output::sending);
    EXPECT_EQ (status.receivers[0].rejectedAddresses, juce::StringArray ("/ro ll"));
    EXPECT_EQ (status.receivers[1].output, EngineStatus::Output::noHost);
    EXPECT_EQ (status.receivers[2].output, EngineStatus::Output::invalidPort);
    EXPECT_EQ (status.receivers[2].port, 70000);
    EXPECT_EQ (status.receivers[3].output, EngineStatus::Output::sending);
    EXPECT_TRUE (status.receivers[3].rejectedAddresses.isEmpty());
    EXPECT_EQ (status.main.output, EngineStatus::Output::sending);
    EXPECT_TRUE (status.main.rejectedAddresses.isEmpty());
    EXPECT_EQ (status.droppedForAddress, 1u);

    EXPECT_EQ (StatusText::receiver (status.receivers[0]).text, "address rejected");
    EXPECT_EQ (StatusText::receiver (status.receivers[1]).text, "no host");
    EXPECT_EQ (StatusText::receiver (status.receivers[3]).text, "sending");
}

TEST (EngineReceivers, ReceiversTakeEffectWhenHandedOver)
{
    OscTestPeer mainPeer, receiverPeer;
    TrackingEngine engine;
    const auto mainOutput = aimedAt (mainSettings(), mainPeer);
    applyAsMain (engine, mainOutput);

    // Not yet: they are still being made.
    const std::vector<OutputSettings> receivers { aimedAt (anglesReceiver(), receiverPeer) };
    EXPECT_TRUE (engine.getStatus().receivers.empty());
    engine.processSample (Orientation::aboutAxis (1, 10.0));

    engine.setOutputs (mainOutput, receivers);

    engine.processSample (Orientation::aboutAxis (1, 20.0));
    expectNext (receiverPeer, "/r", { 200.0f / 360.0f }, 1e-5f);
    EXPECT_EQ (engine.getStatus().receivers.size(), 1u);
}

TEST (EngineReceivers, AChangeIsSeenWholeOrNotAtAll)
{
    // Two configurations that differ in everything: the main output's roll address,
    // and the receiver's address and destination. While samples stream on a thread of
    // their own, the message thread switches between the two; every sample must go
    // out with one of them whole.
    TestSupport::OscSink mainSink, sinkA, sinkB;
    TrackingEngine engine;

    auto receiverA = anglesReceiver();
    receiverA.roll.address = "/a";
    receiverA.host = "127.0.0.1";
    receiverA.port = sinkA.port();
    auto receiverB = receiverA;
    receiverB.roll.address = "/b";
    receiverB.port = sinkB.port();

    const auto apply = [&engine, &mainSink] (const juce::String& mainAddress, const OutputSettings& receiver)
    {
        auto mainOutput = outputTo ("127.0.0.1", mainSink.port());
        mainOutput.roll = { true, mainAddress, 0.0f, 1.0f };
        engine.setOutputs (mainOutput, { receiver });
    };

    apply ("/main-a", receiverA);

    constexpr int samples = 12000;
    std::atomic<int> sent { 0 };
    std::atomic<bool> stop { false };

    // Each sample's roll, and so its value in every message, is its own.
    std::thread input ([&]
    {
        for (int i = 0; i < samples && ! stop; ++i)
        {
            engine.processSample (Orientation::aboutAxis (1, -80.0 + 0.01 * i));
            ++sent;
            std::this_thread::yield();
        }
    });

    int switches = 0;

    while (sent < samples && switches < 400)
    {
        if (++switches % 2 == 1)
            apply ("/main-b", receiverB);
        else
            apply ("/main-a", receiverA);
    }

    stop = true;
    input.join();

    // Some datagrams may be lost on a loaded machine; those that came are paired by
    // their value, which is the sample's own.
    int paired = 0, halfApplied = 0, misdirected = 0;

    const auto checkPairs = [&]
    {
        std::map<float, juce::String> mainAddressOf;

        for (const auto& m : mainSink.messages())
            mainAddressOf[m.values.at (0)] = m.address;

        paired = halfApplied = misdirected = 0;

        for (auto* sink : { &sinkA, &sinkB })
        {
            const auto own = sink == &sinkA ? juce::String ("a") : juce::String ("b");

            for (const auto& m : sink->messages())
            {
                if (m.address == "/rotation" || m.address == "/y")
                    continue;

                if (m.address != "/" + own)
                    ++misdirected;

                const auto main = mainAddressOf.find (m.values.at (0));

                if (main == mainAddressOf.end())
                    continue;

                ++paired;

                if (main->second != "/main-" + own)
                    ++halfApplied;
            }
        }

        return paired > 0;
    };

    ASSERT_TRUE (TestSupport::pumpUntil (checkPairs));
    EXPECT_EQ (halfApplied, 0) << "samples that went out with half of a change";
    EXPECT_EQ (misdirected, 0) << "a receiver's messages went to the other's destination";
    EXPECT_GT (switches, 1);
}

TEST (EngineReceivers, RowStatesSayWhatEachRowDoes)
{
    using Receivers::Use;

    std::vector<Receivers::RowPlan> plans (4);
    plans[0].use = Use::sending;
    plans[1].use = Use::presetMissing;
    plans[1].preset = 7;
    plans[2].use = Use::sending;
    plans.resize (3);

    EngineStatus status;
    status.receivers.resize (2);
    status.receivers[0].output = EngineStatus::Output::sending;
    status.receivers[0].anyMessageOn = true;
    status.receivers[1].output = EngineStatus::Output::hostNotFound;

    const auto states = ConfigurationRunner::receiverStates (plans, status);
    ASSERT_EQ (states.size(), 4u);
    EXPECT_EQ (states[0], (StatusText::Short { "sending", StatusText::Tone::fine }));
    EXPECT_EQ (states[1], (StatusText::Short { "preset 7 missing", StatusText::Tone::attention }));
    EXPECT_EQ (states[2], (StatusText::Short { "host not found", StatusText::Tone::attention }));
    EXPECT_EQ (states[3], (StatusText::Short { "off", StatusText::Tone::fine }));
}
