#include "EngineTestSupport.h"
#include "support/AxisRotation.h"

#include "support/RawOsc.h"
#include "support/OscSink.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>

#if JUCE_LINUX
 #include <dlfcn.h>
 #include <netdb.h>

// Counts the name lookups of the whole process (calls that may reach the network, i.e.
// without AI_NUMERICHOST), then hands each to the system's resolver.
static std::atomic<int> nameLookups { 0 };

extern "C" int getaddrinfo (const char* node, const char* service,
                            const struct addrinfo* hints, struct addrinfo** result)
{
    using Resolver = int (*) (const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto next = reinterpret_cast<Resolver> (::dlsym (RTLD_NEXT, "getaddrinfo"));

    if (hints == nullptr || (hints->ai_flags & AI_NUMERICHOST) == 0)
        ++nameLookups;

    return next (node, service, hints, result);
}
#endif

using namespace EngineTestSupport;
using TestSupport::aboutAxis;
using TestSupport::pumpUntil;

namespace
{
const Quaternion identity;
}

TEST (EngineTarget, AHostIsLookedUpOnceWhenTheTargetChangesNeverPerMessage)
{
   #if ! JUCE_LINUX
    GTEST_SKIP() << "counts lookups by interposing the resolver";
   #else
    OscTestPeer peer;
    TrackingEngine engine;
    OutputSettings mainOutput;
    TestSupport::switchOnEveryMessageInUnitRanges (mainOutput);
    engine.setOutputs (mainOutput, {});

    // The system's resolver, tried again only after far longer than this test takes.
    engine.setHostLookUp (UdpSockets::resolve, 3600 * 1000);
    const auto lookupsBefore = nameLookups.load();
    const auto outputIs = [&engine] (EngineStatus::Output state)
    {
        return pumpUntil ([&] { return engine.getStatus().main.output == state; });
    };

    // A mistyped name: under the reserved ".invalid" domain nothing leaves the machine.
    mainOutput.host = "no-such-mixer.invalid";
    mainOutput.port = peer.getPort();
    engine.setOutputs (mainOutput, {});
    ASSERT_TRUE (outputIs (EngineStatus::Output::hostNotFound));
    EXPECT_EQ (nameLookups.load() - lookupsBefore, 1);

    for (int i = 0; i < 1000; ++i)
        engine.processSample (aboutAxis (2, i % 90));

    EXPECT_EQ (nameLookups.load() - lookupsBefore, 1) << "a lookup per message stalls the sending thread";
    EXPECT_NEAR (std::abs (engine.getYaw()), 9.0f, 1e-3f) << "the samples were still processed";

    // The same unresolvable target again is no change: no new lookup.
    mainOutput.host = "no-such-mixer.invalid";
    mainOutput.port = peer.getPort();
    engine.setOutputs (mainOutput, {});
    EXPECT_EQ (nameLookups.load() - lookupsBefore, 1);

    // A numeric address needs no lookup at all, and the next sample arrives.
    mainOutput.host = "127.0.0.1";
    mainOutput.port = peer.getPort();
    engine.setOutputs (mainOutput, {});
    EXPECT_EQ (engine.getStatus().main.output, EngineStatus::Output::sending);
    EXPECT_EQ (nameLookups.load() - lookupsBefore, 1);
    engine.processSample (identity);
    expectNext (peer, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });

    // A name that resolves is looked up once and then sent to.
    peer.drain();
    mainOutput.host = "localhost";
    mainOutput.port = peer.getPort();
    engine.setOutputs (mainOutput, {});
    ASSERT_TRUE (pumpUntil ([&] { return engine.getStatus().main.output == EngineStatus::Output::sending
                                      && ! engine.getStatus().main.lookupRunning; }));
    EXPECT_EQ (nameLookups.load() - lookupsBefore, 2);

    for (int i = 0; i < 3; ++i)
    {
        engine.processSample (identity);
        expectNext (peer, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });
        peer.drain();
    }

    EXPECT_EQ (nameLookups.load() - lookupsBefore, 2);
   #endif
}

namespace
{
/** Stands in for the system's resolver: every name is this machine, reached at the
    port asked for, unless it is listed as unknown. While holding, a lookup takes as
    long as a resolver timing out on a dead network (5 s and more): until released.
*/
struct FakeResolver  : std::enable_shared_from_this<FakeResolver>
{
    std::mutex lock;   // the resolver's thread and the test's
    std::set<juce::String> unknown;
    std::vector<juce::String> asked;
    std::atomic<bool> holding { false };
    std::atomic<int> running { 0 };
    juce::WaitableEvent release { true };

    // The lookup keeps its resolver alive: it may run on after the test is over.
    HostResolver::LookUp lookUp()
    {
        return [self = shared_from_this()] (const juce::String& host, int port)
        {
            return self->find (host, port);
        };
    }

    std::optional<UdpSockets::Destination> find (const juce::String& host, int port)
    {
        ++running;

        {
            const std::lock_guard<std::mutex> guard (lock);
            asked.push_back (host);
        }

        if (holding)
            release.wait();

        bool isUnknown = false;

        {
            const std::lock_guard<std::mutex> guard (lock);
            isUnknown = unknown.count (host) > 0;
        }

        --running;

        if (isUnknown)
            return std::nullopt;

        return UdpSockets::resolveNumeric ("127.0.0.1", port);
    }

    int timesAsked (const juce::String& host)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return (int) std::count (asked.begin(), asked.end(), host);
    }

    void setUnknown (const juce::String& host, bool isUnknown)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (isUnknown)
            unknown.insert (host);
        else
            unknown.erase (host);
    }
};

// Shared with the resolver's thread, which may outlive the test's scope.
std::shared_ptr<FakeResolver> makeFakeResolver()
{
    return std::make_shared<FakeResolver>();
}

bool outputBecomes (TrackingEngine& engine, EngineStatus::Output state)
{
    return pumpUntil ([&] { return engine.getStatus().main.output == state; });
}

/** Nothing reached the peer from the samples processed so far: the engine sends a
    sample's datagrams before processSample returns, so a sentinel this thread sends
    the peer now comes after them, and must be the next datagram it reads. */
void expectNothingBeforeASentinel (OscTestPeer& peer)
{
    juce::DatagramSocket sender (false);
    const auto sentinel = RawOsc::message ("/sentinel", ",").bytes;
    ASSERT_EQ (sender.write ("127.0.0.1", peer.getPort(), sentinel.data(), (int) sentinel.size()), (int) sentinel.size());

    const auto next = peer.receive();
    ASSERT_TRUE (next.has_value()) << "the sentinel did not arrive";
    EXPECT_EQ (next->address, "/sentinel") << "the engine sent " << next->address << " before it";
}
} // namespace

TEST (EngineTarget, ANameThatDoesNotResolveIsTriedAgainUntilItDoes)
{
    OscTestPeer peer;
    TrackingEngine engine;
    OutputSettings mainOutput;
    TestSupport::switchOnEveryMessageInUnitRanges (mainOutput);
    engine.setOutputs (mainOutput, {});
    auto resolver = makeFakeResolver();
    engine.setHostLookUp (resolver->lookUp(), 10);

    // A receiver whose name never resolves is tried again on the same interval: its
    // tries show that time go by.
    OutputSettings clock;
    clock.roll = { true, "/clock", 0.0f, 1.0f };
    clock.host = "clock.test";
    clock.port = peer.getPort();
    resolver->setUnknown ("clock.test", true);

    // The network is not up yet at login: the name does not resolve, nothing is sent.
    resolver->setUnknown ("studio-mac.local", true);
    mainOutput.host = "studio-mac.local";
    mainOutput.port = peer.getPort();
    engine.setOutputs (mainOutput, { clock });
    ASSERT_TRUE (outputBecomes (engine, EngineStatus::Output::hostNotFound));
    ASSERT_TRUE (pumpUntil ([&] { return resolver->timesAsked ("studio-mac.local") >= 3; }));

    engine.processSample (aboutAxis (2, 30));

    // Then it does: found without anyone touching the settings, and sent to. From the
    // same socket: a datagram of the sample before would have come first.
    resolver->setUnknown ("studio-mac.local", false);
    ASSERT_TRUE (outputBecomes (engine, EngineStatus::Output::sending));
    engine.processSample (identity);
    expectNext (peer, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });

    // A found name is not looked up again, however many tries' time goes by.
    const auto asked = resolver->timesAsked ("studio-mac.local");
    const auto clockAsked = resolver->timesAsked ("clock.test");
    ASSERT_TRUE (pumpUntil ([&] { return resolver->timesAsked ("clock.test") >= clockAsked + 3; }));
    EXPECT_EQ (engine.getStatus().main.output, EngineStatus::Output::sending);
    EXPECT_EQ (resolver->timesAsked ("studio-mac.local"), asked);
}

TEST (EngineTarget, TheLastGoodAddressServesWhileANewNameIsLookedUp)
{
    OscTestPeer first, second;
    TrackingEngine engine;
    OutputSettings mainOutput;
    TestSupport::switchOnEveryMessageInUnitRanges (mainOutput);
    engine.setOutputs (mainOutput, {});
    auto resolver = makeFakeResolver();
    engine.setHostLookUp (resolver->lookUp(), 10);

    mainOutput.host = "left.test";
    mainOutput.port = first.getPort();
    engine.setOutputs (mainOutput, {});
    ASSERT_TRUE (outputBecomes (engine, EngineStatus::Output::sending));

    // Only the port changes: the address found for the name serves at once, no lookup.
    mainOutput.host = "left.test";
    mainOutput.port = second.getPort();
    engine.setOutputs (mainOutput, {});
    EXPECT_EQ (engine.getStatus().main.output, EngineStatus::Output::sending);
    engine.processSample (identity);
    expectNext (second, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });
    second.drain();
    EXPECT_EQ (resolver->timesAsked ("left.test"), 1);

    // A new name is held in the resolver: meanwhile the last address serves.
    resolver->holding = true;
    mainOutput.host = "right.test";
    mainOutput.port = first.getPort();
    engine.setOutputs (mainOutput, {});
    ASSERT_TRUE (pumpUntil ([&] { return resolver->running > 0; }));

    const auto during = engine.getStatus();
    EXPECT_EQ (during.main.output, EngineStatus::Output::sending);
    EXPECT_TRUE (during.main.lookupRunning);
    engine.processSample (identity);
    expectNext (second, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });

    // Found: the new destination takes over.
    resolver->release.signal();
    ASSERT_TRUE (pumpUntil ([&] { return ! engine.getStatus().main.lookupRunning; }));
    second.drain();
    engine.processSample (identity);
    expectNext (first, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });
    expectNothingBeforeASentinel (second);

    // A new name that is not found stops the sending: the old host is not the one asked for.
    resolver->holding = false;
    resolver->setUnknown ("typo.test", true);
    mainOutput.host = "typo.test";
    mainOutput.port = first.getPort();
    engine.setOutputs (mainOutput, {});
    ASSERT_TRUE (outputBecomes (engine, EngineStatus::Output::hostNotFound));
    first.drain();
    engine.processSample (aboutAxis (2, 30));

    // Found after all: the first datagram from the same socket is the next sample's.
    resolver->setUnknown ("typo.test", false);
    ASSERT_TRUE (outputBecomes (engine, EngineStatus::Output::sending));
    engine.processSample (identity);
    expectNext (first, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });
}

TEST (EngineTarget, ASlowResolverNeverHoldsTheCallerNorTheEnd)
{
    OscTestPeer peer;
    auto resolver = makeFakeResolver();
    resolver->holding = true;

    {
        TrackingEngine engine;
        OutputSettings mainOutput;
        TestSupport::switchOnEveryMessageInUnitRanges (mainOutput);
        engine.setOutputs (mainOutput, {});
        engine.setHostLookUp (resolver->lookUp());

        // Returns while the lookup is still inside the (five second) resolver.
        mainOutput.host = "slow.test";
        mainOutput.port = peer.getPort();
        engine.setOutputs (mainOutput, {});
        ASSERT_TRUE (pumpUntil ([&] { return resolver->running > 0; }));
        EXPECT_EQ (engine.getStatus().main.output, EngineStatus::Output::lookingUp);

        // Samples keep being processed; with no address yet nothing goes out.
        engine.processSample (aboutAxis (2, 30));
        EXPECT_NEAR (std::abs (engine.getYaw()), 30.0f, 1e-3f);
        expectNothingBeforeASentinel (peer);

        // The engine goes while the lookup still runs: it does not wait for it.
    }

    EXPECT_GT (resolver->running.load(), 0);

    // The lookup ends after its engine is gone and reports to nobody.
    resolver->release.signal();
    ASSERT_TRUE (pumpUntil ([&] { return resolver->running == 0; }));
}

TEST (EngineTarget, EmptyHostsAndPortsOutsideTheRangeSendNothingAndSaySo)
{
    OscTestPeer peer;
    TrackingEngine engine;
    OutputSettings mainOutput;
    TestSupport::switchOnEveryMessageInUnitRanges (mainOutput);
    engine.setOutputs (mainOutput, {});

    const struct
    {
        const char* host;
        int port;
        EngineStatus::Output expected;
    } cases[] = {
        { "127.0.0.1", peer.getPort(), EngineStatus::Output::sending },
        { "", peer.getPort(), EngineStatus::Output::noHost },
        { "127.0.0.1", 0, EngineStatus::Output::invalidPort },
        { "127.0.0.1", -1, EngineStatus::Output::invalidPort },
        { "127.0.0.1", 65536, EngineStatus::Output::invalidPort },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.host) + ":" + juce::String (c.port));
        mainOutput.host = c.host;
        mainOutput.port = c.port;
        engine.setOutputs (mainOutput, {});
        EXPECT_EQ (engine.getStatus().main.output, c.expected);

        peer.drain();
        engine.processSample (identity);

        if (c.expected == EngineStatus::Output::sending)
            EXPECT_TRUE (peer.receive().has_value());
        else
            expectNothingBeforeASentinel (peer);
    }
}

TEST (EngineTarget, EachReceiverLooksItsNameUpAsTheMainDestinationDoesAndAloneIsHeldByIt)
{
    OscTestPeer mainPeer, found, slowPeer;
    TrackingEngine engine;
    OutputSettings mainOutput;
    TestSupport::switchOnEveryMessageInUnitRanges (mainOutput);
    engine.setOutputs (mainOutput, {});
    auto resolver = makeFakeResolver();
    engine.setHostLookUp (resolver->lookUp(), 10);
    mainOutput.host = "127.0.0.1";
    mainOutput.port = mainPeer.getPort();
    engine.setOutputs (mainOutput, {});

    OutputSettings receiver;
    receiver.roll = { true, "/receiver", 0.0f, 1.0f };
    receiver.port = found.getPort();

    auto typo = receiver, numeric = receiver, slow = receiver;
    typo.host = "typo.test";
    numeric.host = "127.0.0.1";
    receiver.host = "mixer.test";
    slow.host = "slow.test";
    slow.port = slowPeer.getPort();
    resolver->setUnknown ("typo.test", true);

    const auto receiverStates = [&engine]
    {
        std::vector<EngineStatus::Output> states;

        for (auto& r : engine.getStatus().receivers)
            states.push_back (r.output);

        return states;
    };

    using Output = EngineStatus::Output;
    engine.setOutputs (mainOutput, { typo, numeric, receiver });
    ASSERT_TRUE (pumpUntil ([&] { return receiverStates() == std::vector<Output> { Output::hostNotFound, Output::sending, Output::sending }; }));

    // The name that does not resolve holds back only its own receiver.
    engine.processSample (identity);
    expectNext (found, "/receiver", { 0.5f });
    expectNext (found, "/receiver", { 0.5f });
    expectNext (mainPeer, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });
    EXPECT_EQ (engine.getStatus().main.output, Output::sending);
    expectNothingBeforeASentinel (found);

    // A lookup that takes as long as a dead network's: setOutputs returns at once,
    // and the other receivers and the main output go on meanwhile. The unchanged
    // receivers are not looked up again.
    const auto mixerLookups = resolver->timesAsked ("mixer.test");
    resolver->holding = true;
    engine.setOutputs (mainOutput, { numeric, slow, receiver });
    ASSERT_TRUE (pumpUntil ([&] { return resolver->running > 0; }));
    EXPECT_EQ (receiverStates(), (std::vector<Output> { Output::sending, Output::lookingUp, Output::sending }));

    mainPeer.drain();
    engine.processSample (identity);
    expectNext (found, "/receiver", { 0.5f });
    expectNext (found, "/receiver", { 0.5f });
    expectNext (mainPeer, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });

    resolver->release.signal();
    ASSERT_TRUE (pumpUntil ([&] { return receiverStates()[1] == Output::sending; }));
    engine.processSample (identity);
    expectNext (slowPeer, "/receiver", { 0.5f });
    EXPECT_EQ (resolver->timesAsked ("mixer.test"), mixerLookups);
}
