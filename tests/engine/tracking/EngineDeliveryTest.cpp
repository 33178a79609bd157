#include "EngineTestSupport.h"
#include "support/AxisRotation.h"

#include "engine/configuration/ConfigurationRunner.h"
#include "support/CannotRun.h"
#include "support/IsolatedNetwork.h"
#include "support/OscSink.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

/*  What the output says is what the system answered: a datagram that does not leave
    reads "not sent: <the system's reason>" until one does, for the main destination
    and every receiver alike; a name is followed when its address changes; and a
    change of destination and messages is seen whole.
*/
using namespace EngineTestSupport;
using TestSupport::aboutAxis;
using TestSupport::pumpUntil;
using Output = EngineStatus::Output;

namespace
{
const Quaternion identity;

// An address off this machine has no route inside an isolated network, so a send to
// it fails in the system and nothing leaves the machine. ctest runs the EngineNoRoute
// tests in one of their own.
using TestSupport::inIsolatedNetwork;

OutputSettings rollReceiver (const juce::String& host, int port)
{
    OutputSettings receiver;
    receiver.roll = { true, "/receiver", 0.0f, 1.0f };
    receiver.host = host;
    receiver.port = port;
    return receiver;
}

/** Stands in for the system's resolver: the name is wherever answer says (nowhere
    when empty). While holding, a lookup waits until released, as one on a slow
    network does. Shared with the resolver's thread, which may outlive the test. */
struct MovingHost  : std::enable_shared_from_this<MovingHost>
{
    std::mutex lock;   // the resolver's thread and the test's
    std::optional<UdpSockets::Destination> answer;
    int asked = 0;
    std::atomic<bool> holding { false }, held { false };
    juce::WaitableEvent release { true };

    HostResolver::LookUp lookUp()
    {
        return [self = shared_from_this()] (const juce::String&, int)
        {
            if (self->holding)
            {
                self->held = true;
                self->release.wait();
            }

            const std::lock_guard<std::mutex> guard (self->lock);
            ++self->asked;
            return self->answer;
        };
    }

    void moveTo (const juce::String& address, int port)
    {
        const std::lock_guard<std::mutex> guard (lock);
        answer = UdpSockets::resolveNumeric (address, port);
    }

    void vanish()
    {
        const std::lock_guard<std::mutex> guard (lock);
        answer.reset();
    }

    int timesAsked()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return asked;
    }
};
} // namespace

//==============================================================================
TEST (EngineNoRoute, NotSentWithTheSystemsReasonUntilADatagramLeaves)
{
    if (! inIsolatedNetwork())
        VANTOREL_CANNOT_RUN ("sends off the machine: runs only in a network namespace with loopback alone (ctest makes one)");

    // Bound to every interface, which in here is loopback alone, so it receives at
    // 10.0.0.1 once that address exists.
    OscTestPeer peer (""), receiverPeer ("");
    TrackingEngine engine;
    auto mainOutput = outputTo ("10.0.0.1", peer.getPort());
    TestSupport::switchOnEveryMessageInUnitRanges (mainOutput);
    engine.setOutputs (mainOutput, { rollReceiver ("10.0.0.1", receiverPeer.getPort()) });

    // Every datagram fails in the system: each output says why, in the system's words.
    for (int i = 0; i < 3; ++i)
        engine.processSample (aboutAxis (2, 30));

    auto status = engine.getStatus();
    EXPECT_EQ (status.main.output, Output::notSent);
    EXPECT_EQ (StatusText::output (status), (StatusText::Short { "not sent: Network is unreachable", StatusText::Tone::attention }));
    EXPECT_EQ (StatusText::outputLine (status), "output: not sent to 10.0.0.1:" + juce::String (peer.getPort()) + ": Network is unreachable");
    ASSERT_EQ (status.receivers.size(), 1u);
    EXPECT_EQ (StatusText::receiver (status.receivers[0]).text, "not sent: Network is unreachable");
    EXPECT_NEAR (std::abs (engine.getYaw()), 30.0f, 1e-3f) << "the samples are still processed";

    // The network comes up: the next datagram that leaves says so, to the same
    // destinations, with nothing changed in the settings.
    ASSERT_EQ (std::system ("ip addr add 10.0.0.1/32 dev lo"), 0);
    engine.processSample (identity);
    expectNext (peer, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });
    expectNext (receiverPeer, "/receiver", { 0.5f });

    status = engine.getStatus();
    EXPECT_EQ (StatusText::output (status).text, "sending");
    EXPECT_EQ (StatusText::receiver (status.receivers[0]).text, "sending");
}

TEST (EngineNoRoute, ANameWhoseDatagramsFailIsLookedUpAgainAtOnce)
{
    if (! inIsolatedNetwork())
        VANTOREL_CANNOT_RUN ("sends off the machine: runs only in a network namespace with loopback alone (ctest makes one)");

    OscTestPeer peer;
    TrackingEngine engine;
    OutputSettings mainOutput;
    TestSupport::switchOnEveryMessageInUnitRanges (mainOutput);
    engine.setOutputs (mainOutput, {});

    // The next lookup is due only in an hour: only a failed datagram can ask for it.
    // Not 10.0.0.1, which the test before has put on loopback (TEST-NET-1 instead).
    auto host = std::make_shared<MovingHost>();
    host->moveTo ("192.0.2.1", peer.getPort());
    engine.setHostLookUp (host->lookUp(), 10, 3600 * 1000);
    mainOutput.host = "mixer.test";
    mainOutput.port = peer.getPort();
    engine.setOutputs (mainOutput, {});
    ASSERT_TRUE (pumpUntil ([&] { return engine.getStatus().main.output == Output::sending; }));

    // The mixer got a new address; what was found no longer has a route.
    host->moveTo ("127.0.0.1", peer.getPort());
    engine.processSample (identity);
    EXPECT_EQ (StatusText::output (engine.getStatus()).text, "not sent: Network is unreachable");

    // The failure sends the name to the resolver at once: the samples that follow reach
    // the new address.
    ASSERT_TRUE (pumpUntil ([&]
    {
        engine.processSample (identity);
        return peer.receive (50).has_value();
    }));

    EXPECT_GE (host->timesAsked(), 2);
    engine.processSample (identity);
    EXPECT_EQ (StatusText::output (engine.getStatus()).text, "sending");
}

//==============================================================================
TEST (EngineDelivery, ASocketTheSystemWouldNotGiveSaysNotSentUntilItOpens)
{
   #if JUCE_WINDOWS
    constexpr int outOfSockets = 10024;   // WSAEMFILE
   #else
    constexpr int outOfSockets = EMFILE;
   #endif

    // The system is out of sockets for as long as refusing says.
    auto refusing = std::make_shared<std::atomic<bool>> (true);
    OscTestPeer peer, receiverPeer;
    TrackingEngine engine;
    OutputSettings mainOutput;
    TestSupport::switchOnEveryMessageInUnitRanges (mainOutput);
    engine.setOutputs (mainOutput, {});
    engine.setSocketOpener ([refusing]
    {
        if (*refusing)
            return UdpSockets::OpenedSocket { nullptr, outOfSockets };

        return UdpSockets::openSendingSocket();
    });

    mainOutput = outputTo ("127.0.0.1", peer.getPort());
    TestSupport::switchOnEveryMessageInUnitRanges (mainOutput);
    engine.setOutputs (mainOutput, { rollReceiver ("127.0.0.1", receiverPeer.getPort()) });

    const auto expected = "not sent: " + UdpSockets::describeError (outOfSockets);
   #if JUCE_LINUX
    EXPECT_EQ (expected, "not sent: Too many open files");
   #endif

    auto status = engine.getStatus();
    EXPECT_EQ (status.main.output, Output::noSocket);
    EXPECT_EQ (StatusText::output (status), (StatusText::Short { expected, StatusText::Tone::attention }));
    ASSERT_EQ (status.receivers.size(), 1u);
    EXPECT_EQ (StatusText::receiver (status.receivers[0]).text, expected);
    EXPECT_TRUE (StatusText::outputLine (status).startsWith ("output: not sent")) << StatusText::outputLine (status);

    engine.processSample (identity);
    EXPECT_FALSE (peer.receive (200).has_value());
    EXPECT_FALSE (receiverPeer.receive (200).has_value());

    // The system has sockets again: the poll asks again, and the samples go out.
    *refusing = false;
    engine.poll();
    status = engine.getStatus();
    EXPECT_EQ (StatusText::output (status).text, "sending");
    EXPECT_EQ (StatusText::receiver (status.receivers[0]).text, "sending");

    engine.processSample (identity);
    expectNext (peer, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });
    expectNext (receiverPeer, "/receiver", { 0.5f });
}

TEST (EngineDelivery, ANameWhoseAddressChangesIsFollowedAndTheOldAddressServesMeanwhile)
{
    OscTestPeer first ("127.0.0.1"), moved ("127.0.0.2");
    TrackingEngine engine;
    OutputSettings mainOutput;
    TestSupport::switchOnEveryMessageInUnitRanges (mainOutput);
    engine.setOutputs (mainOutput, {});

    auto host = std::make_shared<MovingHost>();
    host->moveTo ("127.0.0.1", first.getPort());
    engine.setHostLookUp (host->lookUp(), 10, 100);
    mainOutput.host = "mixer.test";
    mainOutput.port = first.getPort();
    engine.setOutputs (mainOutput, {});
    ASSERT_TRUE (pumpUntil ([&] { return engine.getStatus().main.output == Output::sending; }));
    engine.processSample (identity);
    expectNext (first, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });

    // A new lease: the next lookup, due by itself, takes as long as a slow network's,
    // and the address found before keeps serving meanwhile.
    host->holding = true;
    host->moveTo ("127.0.0.2", moved.getPort());
    ASSERT_TRUE (pumpUntil ([&] { return host->held.load(); }));
    first.drain();
    engine.processSample (identity);
    expectNext (first, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });
    EXPECT_EQ (StatusText::output (engine.getStatus()).text, "sending");

    // Found: the datagrams follow the name, and only there.
    host->holding = false;
    host->release.signal();
    ASSERT_TRUE (pumpUntil ([&]
    {
        engine.processSample (identity);
        return moved.receive (50).has_value();
    }));

    first.drain();
    moved.drain();
    engine.processSample (identity);
    expectNext (moved, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });
    EXPECT_FALSE (first.receive (200).has_value());

    // A lookup that finds nothing (the resolver is down for a while) takes nothing
    // away: the last good address keeps serving.
    host->vanish();
    const auto asked = host->timesAsked();
    ASSERT_TRUE (pumpUntil ([&] { return host->timesAsked() >= asked + 2; }));
    moved.drain();
    engine.processSample (identity);
    expectNext (moved, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });
    EXPECT_EQ (StatusText::output (engine.getStatus()).text, "sending");
}

TEST (EngineDelivery, APresetChangeIsSeenWholeAtEachPort)
{
    // Two presets-like settings that differ in port and in every message. Each sink
    // may only ever see its own settings' addresses.
    TestSupport::OscSink sinkA, sinkB;

    EngineSettings::EngineValues a;
    a.host = "127.0.0.1";
    a.port = sinkA.port();
    a.roll = { true, "/a/roll", 0.0f, 1.0f };
    a.yaw = { true, "/a/yaw", 0.0f, 1.0f };

    EngineSettings::EngineValues b;
    b.host = "127.0.0.1";
    b.port = sinkB.port();
    b.pitch = { true, "/b/pitch", -1.0f, 1.0f };
    b.combinedEnabled = true;
    b.combinedAddress = "/b/ypr";
    b.combinedOrder = "ypr";

    // Each with a receiver of its own, as presets with extra receivers have: those
    // too go with their own settings only.
    a.receivers = { rollReceiver ("127.0.0.1", sinkA.port()) };
    a.receivers[0].roll.address = "/a/receiver";
    b.receivers = { rollReceiver ("127.0.0.1", sinkB.port()) };
    b.receivers[0].roll.address = "/b/receiver";

    TrackingEngine engine;
    ConfigurationRunner::handOver (engine, a);

    // A sample that comes before the change is handed over goes out with the old
    // settings whole: old port, old messages.
    engine.processSample (identity);
    ConfigurationRunner::handOver (engine, b);

    engine.processSample (identity);
    ASSERT_TRUE (pumpUntil ([&] { return sinkA.count() + sinkB.count() >= 6; }));
    EXPECT_EQ (sinkA.count(), 3u) << "roll and yaw, and the receiver's roll";
    EXPECT_EQ (sinkB.count(), 3u) << "pitch and the combined message, and the receiver's roll";

    // Then samples on a thread of their own, back to back, while the message thread
    // switches between the two as fast as it can.
    std::atomic<bool> stop { false };
    std::atomic<int> samples { 0 };
    std::thread input ([&]
    {
        while (! stop)
        {
            engine.processSample (aboutAxis (2, samples % 90));

            // Mostly back to back, so that samples fall inside a change being made.
            if (++samples % 64 == 0)
                std::this_thread::yield();
        }
    });

    // As the window applies a preset: handed over whole, the destination with it.
    int switches = 0;

    while (switches < 200 || sinkA.count() == 0 || sinkB.count() == 0)
    {
        ConfigurationRunner::handOver (engine, ++switches % 2 == 1 ? b : a);
        std::this_thread::yield();

        if (switches > 20000)
            break;
    }

    stop = true;
    input.join();

    ASSERT_GT (sinkA.count(), 0u);
    ASSERT_GT (sinkB.count(), 0u);

    for (auto* sink : { &sinkA, &sinkB })
    {
        const auto own = sink == &sinkA ? "/a/" : "/b/";
        int foreign = 0;

        for (const auto& m : sink->messages())
            if (! m.address.startsWith (own))
                ++foreign;

        EXPECT_EQ (foreign, 0) << "messages of the other settings at the port of " << own << " (" << sink->count() << " in all)";
    }
}
