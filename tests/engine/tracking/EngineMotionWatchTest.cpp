#include "engine/tracking/TrackingEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace
{
// The engine's clock here: each sample's time is set before it is processed.
std::atomic<double> testSeconds { 0.0 };
double testClock() { return testSeconds.load(); }

struct Sent
{
    double timeSeconds;
    Quaternion sample;
    EulerAngles angles;   // what the engine sent for it
};

/** Samples of a slow turn, nod and tilt, not normalised (as a tracker may send them),
    each with the angles the engine sent. */
std::vector<Sent> feed (TrackingEngine& engine, double startSeconds, int count)
{
    std::vector<Sent> sent;

    for (int i = 0; i < count; ++i)
    {
        auto sample = Orientation::fromEulerAngles (40.0 + 2.0 * i, 5.0 - 0.5 * i, -3.0 + 0.25 * i);
        sample = { 2.0 * sample.w, 2.0 * sample.x, 2.0 * sample.y, 2.0 * sample.z };
        testSeconds = startSeconds + 0.01 * i;
        engine.processSample (sample);
        sent.push_back ({ testSeconds.load(), sample, { engine.getRoll(), engine.getPitch(), engine.getYaw() } });
    }

    return sent;
}

void expectSameAngles (const EulerAngles& got, const EulerAngles& expected, const char* what, size_t index)
{
    EXPECT_FLOAT_EQ (got.yaw, expected.yaw) << what << " yaw of sample " << index;
    EXPECT_FLOAT_EQ (got.pitch, expected.pitch) << what << " pitch of sample " << index;
    EXPECT_FLOAT_EQ (got.roll, expected.roll) << what << " roll of sample " << index;
}
} // namespace

TEST (EngineMotionWatch, KeepsEachSampleAsSentAndAsItGoesOutOnlyWhileWatched)
{
    TrackingEngine engine;
    engine.setClock (testClock);

    // Every stage that changes a pose: a mounting, smoothing, a Reset reference, the drift pull.
    MotionSettings motion;
    motion.mounting = Orientation::aboutAxis (1, 20.0);
    motion.smoothingEnabled = true;
    motion.smoothing = OneEuroFilter::settingsFor (OneEuroFilter::Strength::strong);
    motion.drift.enabled = true;
    engine.setMotion (motion);
    feed (engine, 1.0, 5);
    engine.resetOrientation();

    // Nobody watching: nothing kept.
    feed (engine, 2.0, 30);
    engine.watchMotion (true);
    MotionHistory history;
    EXPECT_EQ (engine.readMotion (history), 0u) << "samples kept while nobody watched";

    const auto sent = feed (engine, 3.0, 40);
    ASSERT_EQ (engine.readMotion (history), sent.size());
    ASSERT_EQ (history.size(), sent.size());

    for (size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (history[i].timeSeconds, sent[i].timeSeconds);
        // In: the tracker's numbers (normalised, which leaves their angles), before the
        // mounting; out: what went out.
        auto asSent = sent[i].sample;
        ASSERT_TRUE (Orientation::normalise (asSent));
        expectSameAngles (history[i].in, Orientation::toEulerAngles (asSent), "in", i);
        expectSameAngles (history[i].out, sent[i].angles, "out", i);
    }

    // The stages made out differ from in, so the check above told them apart.
    EXPECT_GT (std::abs (history[0].in.yaw - history[0].out.yaw), 10.0f);

    // Read once: nothing new until the next sample.
    EXPECT_EQ (engine.readMotion (history), 0u);

    // Stopped: nothing kept, read before or after starting again.
    engine.watchMotion (false);
    feed (engine, 4.0, 10);
    EXPECT_EQ (engine.readMotion (history), 0u) << "samples kept after the watch stopped";
    feed (engine, 4.5, 10);
    engine.watchMotion (true);
    EXPECT_EQ (engine.readMotion (history), 0u) << "samples kept while nobody watched";
    feed (engine, 5.0, 3);
    EXPECT_EQ (engine.readMotion (history), 3u);
}
