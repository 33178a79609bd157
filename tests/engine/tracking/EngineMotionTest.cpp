#include "EngineTestSupport.h"

#include "support/OscSink.h"
#include "support/WaitUntil.h"

#include <atomic>
#include <functional>
#include <random>
#include <thread>

using namespace EngineTestSupport;

namespace
{
// The engine's clock in these tests: each sample's time is set before it is processed.
std::atomic<double> testSeconds { 0.0 };
double testClock() { return testSeconds.load(); }

Quaternion conjugate (const Quaternion& q) { return { q.w, -q.x, -q.y, -q.z }; }

OneEuroFilter::Settings medium() { return OneEuroFilter::settingsFor (OneEuroFilter::Strength::medium); }

MotionSettings smoothingOn()
{
    MotionSettings motion;
    motion.smoothingEnabled = true;
    motion.smoothing = medium();
    return motion;
}

// A sample whose yaw tells its number: -150 degrees plus a tenth of a degree a sample.
Quaternion numbered (int index)   { return Orientation::fromEulerAngles (-150.0 + 0.1 * index, 0.0, 0.0); }
int numberOf (float yawDegrees)   { return (int) std::lround ((yawDegrees + 150.0) / 0.1); }

/** The numbers of the samples a sink received at "/yaw", each checked against the
    combined message of its set, which must carry the same sample. */
std::vector<int> receivedNumbers (const TestSupport::OscSink& sink)
{
    std::vector<int> numbers;
    float lastYaw = 0.0f;

    for (const auto& m : sink.messages())
    {
        if (m.address == "/yaw" && m.values.size() == 1)
        {
            lastYaw = m.values[0];
            numbers.push_back (numberOf (lastYaw));
        }
        else if (m.address == "/ypr" && m.values.size() == 3)
        {
            EXPECT_EQ (m.values[0], lastYaw) << "a set of messages from two samples";
        }
    }

    return numbers;
}

/** Waits until the last sample a sink received is this one. */
bool lastReceivedIs (const TestSupport::OscSink& sink, int number)
{
    return TestSupport::waitUntil ([&]
    {
        const auto messages = sink.messages();
        return ! messages.empty() && messages.back().address == "/ypr" && numberOf (messages.back().values[0]) == number;
    });
}

OutputSettings yawReceiver (int port, double maxRate)
{
    OutputSettings s;
    s.yaw = { true, "/yaw", -180.0f, 180.0f };
    s.combinedEnabled = true;
    s.combinedAddress = "/ypr";
    s.combinedOrder = "ypr";
    s.host = "127.0.0.1";
    s.port = port;
    s.maxRate = maxRate;
    return s;
}

// A tracker at a thousand samples a second, each sample numbered, its time given.
class EngineRateLimit  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testSeconds = 1000.0;
        engine.setClock (testClock);
        mainOutput = outputTo ("127.0.0.1", sink.port());
        mainOutput.yaw = { true, "/yaw", -180.0f, 180.0f };
        mainOutput.combinedEnabled = true;
        mainOutput.combinedAddress = "/ypr";
        mainOutput.combinedOrder = "ypr";
        engine.setOutputs (mainOutput, {});
    }

    // Samples 0 .. count - 1, a millisecond apart from the clock's time now; the clock
    // is left at the last one's time.
    void feed (int count)
    {
        const auto start = testSeconds.load();

        for (int i = 0; i < count; ++i)
        {
            testSeconds = start + i / 1000.0;
            engine.processSample (numbered (i));
        }
    }

    TestSupport::OscSink sink;
    OutputSettings mainOutput;
    TrackingEngine engine;
};
}

TEST_F (EngineRateLimit, AThousandSamplesASecondLeaveAtTheLimitEachTheNewestAndTheLastArrivesWhenInputStops)
{
    constexpr int seconds = 3, rate = 60;
    mainOutput.maxRate = rate;
    engine.setOutputs (mainOutput, {});
    feed (seconds * 1000);

    // The input stops; within one period the last sample is sent all the same.
    testSeconds = testSeconds.load() + 1.0 / rate + 1e-6;
    ASSERT_TRUE (lastReceivedIs (sink, seconds * 1000 - 1));

    auto numbers = receivedNumbers (sink);
    numbers.pop_back();   // the one sent after the input stopped
    ASSERT_FALSE (numbers.empty());
    EXPECT_EQ (numbers.front(), 0);

    for (int second = 0; second < seconds; ++second)
    {
        const auto sent = std::count_if (numbers.begin(), numbers.end(), [second] (int n) { return n / 1000 == second; });
        EXPECT_NEAR ((double) sent, rate, 1.0) << "second " << second;
    }

    // Slots are 16.7 samples apart: each sent sample is the newest of its slot (or,
    // sent by the engine's timer just before the next sample came, the one before it).
    for (size_t i = 1; i < numbers.size(); ++i)
    {
        EXPECT_GE (numbers[i] - numbers[i - 1], 15) << "at " << numbers[i];
        EXPECT_LE (numbers[i] - numbers[i - 1], 18) << "at " << numbers[i];
    }
}

TEST_F (EngineRateLimit, NoLimitSendsEverySample)
{
    // A limit taken back sends every sample again.
    mainOutput.maxRate = 60.0;
    engine.setOutputs (mainOutput, {});
    mainOutput.maxRate = 0.0;
    engine.setOutputs (mainOutput, {});
    feed (300);

    ASSERT_TRUE (TestSupport::waitUntil ([this] { return sink.count() >= 600; }));
    const auto numbers = receivedNumbers (sink);
    ASSERT_EQ (numbers.size(), 300u);

    for (int i = 0; i < 300; ++i)
        EXPECT_EQ (numbers[(size_t) i], i);
}

TEST_F (EngineRateLimit, AReceiverKeepsItsOwnLimitWhileTheMainOutputHasNone)
{
    TestSupport::OscSink limited;
    engine.setOutputs (mainOutput, { yawReceiver (limited.port(), 10.0) });
    feed (1000);

    testSeconds = testSeconds.load() + 0.1 + 1e-6;
    ASSERT_TRUE (lastReceivedIs (limited, 999));
    ASSERT_TRUE (TestSupport::waitUntil ([this] { return sink.count() >= 2000; }));

    EXPECT_EQ (receivedNumbers (sink).size(), 1000u);

    const auto numbers = receivedNumbers (limited);
    EXPECT_NEAR ((double) numbers.size() - 1.0, 10.0, 1.0);

    for (size_t i = 1; i + 1 < numbers.size(); ++i)
        EXPECT_NEAR (numbers[i] - numbers[i - 1], 100, 1) << "at " << numbers[i];
}

//==============================================================================
namespace
{
// The engine alone, its clock given, its output read off the wire.
class EngineMotion  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testSeconds = 50.0;
        engine.setClock (testClock);
        mainOutput = outputTo ("127.0.0.1", peer.getPort());
        mainOutput.yaw = { true, "/yaw", -180.0f, 180.0f };
        engine.setOutputs (mainOutput, {});
    }

    // Processes a sample 10 ms after the last and returns the yaw sent for it.
    float sendAt10ms (const Quaternion& sample)
    {
        testSeconds = testSeconds.load() + 0.01;
        engine.processSample (sample);
        const auto m = peer.receive();
        return m.has_value() && m->values.size() == 1 ? m->values[0] : std::nanf ("");
    }

    OscTestPeer peer;
    OutputSettings mainOutput;
    TrackingEngine engine;
};
}

TEST_F (EngineMotion, SmoothingCrossesTheBackWithoutAJump)
{
    engine.setMotion (smoothingOn());

    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR (sendAt10ms (Orientation::fromEulerAngles (179.0, 0.0, 0.0)), 179.0f, 1e-3f);

    // Two degrees across the back: the output glides across +-180, never through 0.
    for (int i = 0; i < 50; ++i)
    {
        const auto yaw = sendAt10ms (Orientation::fromEulerAngles (-179.0, 0.0, 0.0));
        EXPECT_GE (std::abs (yaw), 178.99f) << "sample " << i;
        EXPECT_NEAR (yaw, engine.getYaw(), 1e-4f);
    }

    EXPECT_LT (engine.getYaw(), 0.0f);
}

namespace
{
/** The 1-euro filter on one angle, by its published formula (Casiez, Roussel and Vogel,
    CHI 2012, as in the authors' own code: the derivative from the raw samples): for a
    step of Te seconds, alpha (fc) = 1 / (1 + tau / Te) with tau = 1 / (2 pi fc); the
    derivative is low-passed at 1 Hz, fc = fcmin + beta |derivative|, and the output moves
    towards the sample by alpha (fc). A turn about the vertical alone is a rotation about
    one axis, where the filter on rotations must reduce to this. */
class OneEuroOnOneAngle
{
public:
    OneEuroOnOneAngle (double minCutoffHz, double betaPerDegree) : fcmin (minCutoffHz), beta (betaPerDegree) {}

    double operator() (double x, double t)
    {
        if (! started)
        {
            started = true;
            out = last = x;
            lastTime = t;
            return out;
        }

        const auto te = t - lastTime;
        const auto alpha = [te] (double fc) { return 1.0 / (1.0 + 1.0 / (2.0 * juce::MathConstants<double>::pi * fc) / te); };

        speed += alpha (1.0) * ((x - last) / te - speed);
        out += alpha (fcmin + beta * std::abs (speed)) * (x - out);
        last = x;
        lastTime = t;
        return out;
    }

private:
    double fcmin, beta;
    double out = 0.0, last = 0.0, lastTime = 0.0, speed = 0.0;
    bool started = false;
};
}

TEST_F (EngineMotion, TheAnglesAndSoTheHeadViewShowTheSmoothedPose)
{
    engine.setMotion (smoothingOn());

    // The numbers medium stands for: the formula is checked here, not the tuning.
    OneEuroOnOneAngle expected (medium().minCutoffHz, medium().beta);
    std::mt19937 random (7);
    std::normal_distribution<double> noise (0.0, 0.5);
    double largestFromRaw = 0.0;

    // A second at rest with 0.5 degrees of noise on the heading, then a turn of 30 degrees
    // at 100 degrees a second.
    for (int i = 0; i < 130; ++i)
    {
        const auto rawYaw = i < 100 ? 10.0 + noise (random) : 10.0 + (i - 99) * 1.0;
        const auto sent = sendAt10ms (Orientation::fromEulerAngles (rawYaw, 0.0, 0.0));
        const auto smoothed = expected (rawYaw, testSeconds.load());
        SCOPED_TRACE (testing::Message() << "sample " << i);

        EXPECT_NEAR (engine.getYaw(), smoothed, 1e-3);
        EXPECT_NEAR (sent, smoothed, 1e-3);
        EXPECT_NEAR (engine.getRoll(), 0.0f, 1e-4f);
        EXPECT_NEAR (engine.getPitch(), 0.0f, 1e-4f);
        largestFromRaw = std::max (largestFromRaw, std::abs (smoothed - rawYaw));
    }

    // The figures shown are the smoothed ones, not the raw.
    EXPECT_GT (largestFromRaw, 0.3);
}

TEST_F (EngineMotion, AfterResetTheNextOutputIsTheNewReferenceWithoutASwing)
{
    engine.setMotion (smoothingOn());

    for (int i = 0; i < 50; ++i)
        sendAt10ms ({});

    // A small quick turn: the smoothed output is still on its way when Reset comes.
    const auto turned = Orientation::fromEulerAngles (5.0, 2.0, 0.0);

    for (int i = 0; i < 3; ++i)
        EXPECT_LT (sendAt10ms (turned), 4.5f);

    engine.resetOrientation();

    for (int i = 0; i < 10; ++i)
    {
        EXPECT_NEAR (sendAt10ms (turned), 0.0f, 1e-3f) << "sample " << i;
        EXPECT_NEAR (engine.getPitch(), 0.0f, 1e-3f);
    }
}

TEST_F (EngineMotion, DriftPullCancelsACreepNearCentreAndOffShowsItInFull)
{
    // Reset with the tracker's heading anywhere: the pull works on the pose after it.
    constexpr double creep = 0.5, heading = 40.0, duration = 60.0;   // degrees a second, degrees, seconds
    const auto creeping = [&] (double t, double wobble)
    {
        return Orientation::fromEulerAngles (heading + creep * t + wobble, 5.0, 0.0);
    };

    // Recentring the heading alone: the pitch stays measured against gravity.
    engine.setResetYawOnly (true);

    for (const auto pull : { true, false })
    {
        SCOPED_TRACE (pull ? "pull on" : "pull off");
        MotionSettings motion;
        motion.drift = { pull, 15.0, 5.0 };
        engine.setMotion (motion);

        const auto start = testSeconds.load();
        engine.processSample (creeping (0.0, 0.0));
        engine.resetOrientation();
        peer.drain();

        double largestLate = 0.0;
        float yaw = 0.0f;

        // Twenty samples a second, the listener moving a little about the front.
        for (int i = 1; i <= (int) (duration * 20); ++i)
        {
            const auto t = i / 20.0;
            testSeconds = start + t;
            engine.processSample (creeping (t, 2.0 * std::sin (t * 1.3)));
            yaw = engine.getYaw() - (float) (2.0 * std::sin (t * 1.3));

            if (t >= duration * 2.0 / 3.0)
                largestLate = std::max (largestLate, (double) std::abs (yaw));

            EXPECT_NEAR (engine.getPitch(), 5.0f, 1e-3f);
        }

        if (pull)
            EXPECT_LT (largestLate, 1.0);
        else
            EXPECT_NEAR (yaw, creep * duration, 1e-3);

        peer.drain();
    }
}

TEST_F (EngineMotion, AMountingIsAppliedBeforeTheResetReference)
{
    // The sensor sits on its side (turned 90 degrees about the forward axis) and the
    // tracker's heading is anything: head = sample * mounting.
    const auto mounting = Orientation::aboutAxis (1, 90.0);
    const auto world = Orientation::fromEulerAngles (-70.0, 3.0, -2.0);
    const auto sensorFor = [&] (const Quaternion& head)
    {
        return Orientation::multiply (Orientation::multiply (world, head), conjugate (mounting));
    };

    MotionSettings motion;
    motion.mounting = mounting;
    engine.setMotion (motion);
    mainOutput.roll = { true, "/roll", -180.0f, 180.0f };
    mainOutput.pitch = { true, "/pitch", -180.0f, 180.0f };
    engine.setOutputs (mainOutput, {});

    engine.processSample (sensorFor ({}));
    engine.resetOrientation();
    peer.drain();

    struct Case
    {
        const char* what;
        double yaw, pitch, roll;
    };

    for (const auto& c : { Case { "a turn", 30.0, 0.0, 0.0 }, Case { "a nod", 0.0, 20.0, 0.0 },
                           Case { "a tilt", 0.0, 0.0, 15.0 } })
    {
        SCOPED_TRACE (c.what);
        engine.processSample (sensorFor (Orientation::fromEulerAngles (c.yaw, c.pitch, c.roll)));
        expectNext (peer, "/roll", { (float) c.roll }, 1e-3f);
        expectNext (peer, "/pitch", { (float) c.pitch }, 1e-3f);
        expectNext (peer, "/yaw", { (float) c.yaw }, 1e-3f);
    }
}

TEST_F (EngineMotion, WithEveryStageOffSettingsChangeNothing)
{
    // Numbers set for stages that are off: every sample passes through untouched.
    MotionSettings off;
    off.smoothing = { 5.0, 1.0 };
    off.drift.timeConstantSeconds = 1.0;
    engine.setMotion (off);

    for (const auto yaw : { 10.0, -170.0, 179.5, 0.0 })
        EXPECT_NEAR (sendAt10ms (Orientation::fromEulerAngles (yaw, 0.0, 0.0)), (float) yaw, 1e-4f);
}

// The prediction runs on the engine's clock, the samples' arrival times: a steady turn
// goes out about the horizon ahead. A change of input makes the next sample go out as it
// is (its first sample continues no motion of the last input's), and switched off,
// every sample goes out as it does without it.
TEST_F (EngineMotion, PredictionRunsAheadOnArrivalTimesAndForgetsAtAChangeOfInput)
{
    MotionSettings motion;
    motion.predictionSeconds = 0.05;
    engine.setMotion (motion);

    const std::pair<const char*, std::function<void()>> changes[] {
        { "OSC input stopped", [this] { engine.stopOscInput(); } },
        { "serial disconnected", [this] { engine.disconnectSerial(); } },
        { "MIDI device disconnected", [this] { engine.disconnectMidi(); } },
    };

    // 100 degrees a second: one degree every 10 ms.
    double yaw = 0.0;
    const auto turnOn = [&] { yaw += 1.0; return sendAt10ms (Orientation::fromEulerAngles (yaw, 0.0, 0.0)); };

    for (const auto& [what, change] : changes)
    {
        SCOPED_TRACE (what);

        float sent = 0.0f;

        for (int i = 0; i < 40; ++i)
            sent = turnOn();

        EXPECT_NEAR (sent, yaw + 5.0, 1.0);

        change();
        sent = turnOn();
        EXPECT_NEAR (sent, yaw, 1e-4);
    }

    motion.predictionSeconds = 0.0;
    engine.setMotion (motion);

    for (int i = 0; i < 5; ++i)
    {
        const auto sent = turnOn();
        EXPECT_NEAR (sent, yaw, 1e-4);
    }
}

//==============================================================================
// Everything that changes the motion and the rate limits, from the message thread,
// while a tracker streams: each message stays whole and finite, and the engine may be
// destroyed with samples still kept for their slots.
TEST (EngineMotionConcurrency, MotionAndRateLimitsChangeWhileSamplesFlow)
{
    TestSupport::OscSink sink;
    auto engine = std::make_unique<TrackingEngine>();
    auto mainOutput = outputTo ("127.0.0.1", sink.port());
    mainOutput.yaw = { true, "/yaw", -180.0f, 180.0f };
    mainOutput.combinedEnabled = true;
    mainOutput.combinedAddress = "/ypr";
    mainOutput.combinedOrder = "ypr";
    engine->setOutputs (mainOutput, {});

    std::vector<OutputSettings> receivers;
    std::atomic<bool> streaming { true };
    std::thread tracker ([&]
    {
        std::mt19937 random (3);
        std::uniform_real_distribution<double> angle (-170.0, 170.0);

        while (streaming)
        {
            engine->processSample (Orientation::fromEulerAngles (angle (random), angle (random) / 3.0, angle (random) / 3.0));
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    for (int round = 0; round < 300; ++round)
    {
        MotionSettings motion;
        motion.smoothingEnabled = round % 2 == 0;
        motion.smoothing = { 0.1 + 0.01 * (round % 7), 0.16 };
        motion.drift = { round % 3 != 0, 15.0, 30.0 };
        motion.predictionSeconds = round % 5 < 2 ? 0.05 : 0.0;

        if (round % 4 == 0)
            motion.mounting = Orientation::aboutAxis (round % 3, 45.0);

        engine->setMotion (motion);
        mainOutput.maxRate = round % 5 == 0 ? 0.0 : 30.0 + round;

        if (round % 10 == 0)
            receivers = { yawReceiver (sink.port(), round % 20 == 0 ? 0.0 : 50.0) };

        engine->setOutputs (mainOutput, receivers);

        if (round % 7 == 0)
            engine->resetOrientation();

        if (round % 11 == 0)
            engine->startCalibration();
        else if (round % 11 == 5)
            engine->cancelCalibration();

        EXPECT_TRUE (std::isfinite (engine->getYaw()));
        engine->getCalibration();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // Destroyed under a rate limit, perhaps with a sample kept for its slot: the due
    // sender stops first.
    mainOutput.maxRate = 20.0;
    engine->setOutputs (mainOutput, receivers);
    const auto before = sink.count();
    ASSERT_TRUE (TestSupport::waitUntil ([&] { return sink.count() > before; }));
    streaming = false;
    tracker.join();
    engine.reset();

    EXPECT_GT (sink.count(), 0u);

    for (const auto& m : sink.messages())
        for (const auto v : m.values)
            EXPECT_TRUE (std::isfinite (v) && std::abs (v) <= 180.0f) << m.address;
}
