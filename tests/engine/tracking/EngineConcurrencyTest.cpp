#include "EngineTestSupport.h"
#include "support/RawOsc.h"

#include <atomic>
#include <memory>
#include <random>
#include <thread>

using namespace EngineTestSupport;

namespace
{
// Counts the messages a peer receives and checks that each was built from one
// consistent output setting: "/a" goes with the range 0..1, "/b" with 10..11.
struct CheckingDrain
{
    explicit CheckingDrain (OscTestPeer& p)  : peer (p)
    {
        thread = std::thread ([this]
        {
            while (! stop)
            {
                if (const auto m = peer.receive (100))
                {
                    ++received;

                    if (m->values.size() != 1 || ! consistent (m->address, m->values[0]))
                        ++torn;
                }
            }
        });
    }

    ~CheckingDrain()
    {
        stop = true;
        thread.join();
    }

    static bool consistent (const juce::String& address, float value)
    {
        // Roll spans -90..+90 degrees: the middle half of its range.
        if (address == "/a")
            return value >= 0.25f && value <= 0.75f;

        if (address == "/b")
            return value >= 10.25f && value <= 10.75f;

        return false;
    }

    OscTestPeer& peer;
    std::atomic<bool> stop { false };
    std::atomic<int> received { 0 }, torn { 0 };
    std::thread thread;
};
}

TEST (EngineConcurrency, TrackerInputWhileTheMessageThreadReconfiguresResetsAndReads)
{
    OscTestPeer peerA, peerB;
    TrackingEngine engine;
    auto mainOutput = outputTo ("127.0.0.1", peerA.getPort());
    mainOutput.roll = { true, "/a", 0.0f, 1.0f };
    mainOutput.quatAddress = "/q";
    mainOutput.quatOrder = { 0, 1, 2, 3 };
    mainOutput.quatSigns = { 1, 1, 1, 1 };
    mainOutput.combinedAddress = "/rpy";
    engine.setOutputs (mainOutput, {});
    ASSERT_TRUE (engine.startOscInput());

    CheckingDrain drainA (peerA), drainB (peerB);

    std::atomic<bool> stopTracker { false };
    std::thread tracker ([&stopTracker]
    {
        juce::OSCSender sender;
        sender.connect ("127.0.0.1", 8888);
        juce::DatagramSocket raw;
        std::mt19937 random (42);
        std::normal_distribution<float> component;
        int n = 0;

        while (! stopTracker)
        {
            // Every seventh sample has no direction and must be dropped; recentring,
            // angles and opentrack's datagrams come in between, on the same thread.
            if (++n % 7 == 0)
                sender.send ("/bridge/quat", 0.0f, 0.0f, 0.0f, 0.0f);
            else if (n % 11 == 0)
                sender.send ("/bridge/reset");
            else if (n % 13 == 0)
                sender.send ("/bridge/ypr", 100.0f * component (random), 100.0f * component (random), 40.0f * component (random));
            else if (n % 17 == 0)
            {
                const auto datagram = opentrackDatagram (0, 0, 0, 100.0 * component (random), 50.0 * component (random),
                                                         50.0 * component (random));
                raw.write ("127.0.0.1", 8888, datagram.data(), (int) datagram.size());
            }
            else
                sender.send ("/bridge/quat", component (random), component (random), component (random), component (random));

            if (n % 64 == 0)
                std::this_thread::yield();
        }
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    int round = 0;
    bool finite = true;

    while (drainA.received + drainB.received < 3000 && juce::Time::getMillisecondCounter() < deadline)
    {
        const auto b = (++round % 2) == 0;

        // Half the rounds hand the change over at once, half in three steps.
        const auto inSteps = round % 4 >= 2;

        mainOutput.roll = { true, b ? "/b" : "/a", b ? 10.0f : 0.0f, b ? 11.0f : 1.0f };

        if (inSteps)
            engine.setOutputs (mainOutput, {});

        mainOutput.combinedOrder = b ? "ypr" : "rpy";

        if (inSteps)
            engine.setOutputs (mainOutput, {});

        mainOutput.quatOrder = b ? juce::Array<int> { 3, 2, 1, 0 } : juce::Array<int> { 0, 1, 2, 3 };
        mainOutput.quatSigns = { 1, -1, 1, -1 };
        engine.setOutputs (mainOutput, {});

        if (round % 5 == 0)
        {
            mainOutput.port = (round / 5) % 2 == 0 ? peerA.getPort() : peerB.getPort();
            engine.setOutputs (mainOutput, {});
        }

        if (round % 3 == 0)
            engine.resetOrientation();

        engine.setInputKey (InputKey::parse (b ? InputKeys::wLast : InputKeys::wFirst).key.value());
        engine.setResetYawOnly (round % 6 < 3);

        for (const auto v : { engine.getRoll(), engine.getPitch(), engine.getYaw(),
                              engine.getScaledRoll(), engine.getScaledPitch(), engine.getScaledYaw() })
            finite = finite && std::isfinite (v);

        std::this_thread::yield();
    }

    stopTracker = true;
    tracker.join();
    engine.stopOscInput();

    EXPECT_GT (drainA.received + drainB.received, 0);
    EXPECT_EQ (drainA.torn.load(), 0);
    EXPECT_EQ (drainB.torn.load(), 0);
    EXPECT_TRUE (finite);
}

// A listener who switches OSC input off and on while the tracker streams: every stop
// ends the receiving thread under the flood, every start reads again, and the engine
// may be destroyed in the middle of it.
TEST (EngineConcurrency, OscInputSwitchedOffAndOnWhileATrackerFloodsIt)
{
    OscTestPeer peer;
    auto engine = std::make_unique<TrackingEngine>();
    auto mainOutput = outputTo ("127.0.0.1", peer.getPort());
    mainOutput.roll = { true, "/a", 0.0f, 1.0f };
    engine->setOutputs (mainOutput, {});
    CheckingDrain drain (peer);

    std::atomic<bool> flooding { true };
    std::thread tracker ([&flooding]
    {
        juce::OSCSender sender;
        sender.connect ("127.0.0.1", 8888);

        for (int n = 0; flooding; ++n)
            sender.send ("/bridge/quat", 1.0f, 0.001f * (float) (n % 100), 0.0f, 0.0f);
    });

    for (int round = 0; round < 30; ++round)
    {
        ASSERT_TRUE (engine->startOscInput()) << "round " << round;

        const auto before = drain.received.load();
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;

        while (drain.received.load() == before)
        {
            ASSERT_LT (juce::Time::getMillisecondCounter(), deadline) << "nothing bridged in round " << round;
            juce::Thread::sleep (1);
        }

        if (round % 2 == 0)
            engine->stopOscInput();
    }

    // Destroyed while listening and flooded.
    engine.reset();
    flooding = false;
    tracker.join();

    EXPECT_EQ (drain.torn.load(), 0);
}
