#include "logic/motion/MountingCalibration.h"
#include "logic/path/PoseStages.h"
#include "support/SmoothingFigures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace
{
Quaternion turned (double yaw, double pitch = 0.0, double roll = 0.0)
{
    return Orientation::fromEulerAngles (yaw, pitch, roll);
}

bool bitForBit (const Quaternion& a, const Quaternion& b)
{
    return std::memcmp (&a, &b, sizeof (Quaternion)) == 0;
}

::testing::AssertionResult reads (const Quaternion& q, double yaw, double pitch, double roll, double tolerance = 0.01)
{
    const auto a = Orientation::toEulerAngles (q);

    if (std::abs (a.yaw - yaw) <= tolerance && std::abs (a.pitch - pitch) <= tolerance && std::abs (a.roll - roll) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "reads yaw " << a.yaw << ", pitch " << a.pitch << ", roll " << a.roll
                                         << " instead of " << yaw << ", " << pitch << ", " << roll;
}

const OneEuroFilter::Settings strong = OneEuroFilter::settingsFor (OneEuroFilter::Strength::strong);
const Quaternion clip = Orientation::aboutAxis (1, 45.0);
} // namespace

//==============================================================================
TEST (MountingStage, TurnsEverySampleAndTellsANewFrameFromTheSame)
{
    MountingStage stage;
    const auto sample = turned (30.0, 10.0);
    EXPECT_TRUE (bitForBit (stage.process (sample), sample)) << "no mounting: unchanged";

    struct Step
    {
        const char* what;
        std::optional<Quaternion> mounting;
        bool changed;
    };

    const Step steps[] {
        { "none again", std::nullopt, false },
        { "a mounting", clip, true },
        { "the same mounting", clip, false },
        { "another by the last bit", Quaternion { clip.w, clip.x, std::nextafter (clip.y, 1.0), clip.z }, true },
        { "none", std::nullopt, true },
    };

    for (const auto& step : steps)
    {
        EXPECT_EQ (stage.set (step.mounting), step.changed) << step.what;
        const auto expected = step.mounting ? MountingCalibration::apply (sample, *step.mounting) : sample;
        EXPECT_TRUE (bitForBit (stage.process (sample), expected)) << step.what;
    }
}

TEST (SmoothingStage, OffPassesUnfedOnSmoothsAndRestartsWithoutASwing)
{
    SmoothingStage stage;
    double t = 0.0;

    // Off: a jump goes through at once, and the filter learns nothing from it.
    for (auto yaw : { 0.0, 40.0 })
        EXPECT_TRUE (bitForBit (stage.process (turned (yaw), t += 0.01), turned (yaw)));

    // Switched on: the first pose passes as it is (off, the 40 degrees before were not
    // fed), and a jump after it is smoothed.
    stage.set (true, strong);
    EXPECT_TRUE (reads (stage.process (turned (0.0), t += 0.01), 0.0, 0.0, 0.0, 1e-6));
    const auto firstStep = Orientation::toEulerAngles (stage.process (turned (40.0), t += 0.01)).yaw;
    EXPECT_GT (firstStep, 1.0f);
    EXPECT_LT (firstStep, 39.0f);

    // New numbers keep the state: no jump to the input.
    stage.set (true, OneEuroFilter::settingsFor (OneEuroFilter::Strength::light));
    EXPECT_LT (Orientation::toEulerAngles (stage.process (turned (40.0), t += 0.01)).yaw, 39.0f);

    // A restart forgets the past: the next pose passes as it is.
    stage.restart();
    EXPECT_TRUE (reads (stage.process (turned (-20.0), t += 0.01), -20.0, 0.0, 0.0, 1e-4));
}

TEST (ReferenceStage, WholeOrHeadingOnly)
{
    ReferenceStage stage;
    const auto pose = turned (40.0, 10.0, 5.0);
    EXPECT_TRUE (reads (stage.process (pose), 40.0, 10.0, 5.0)) << "the identity until the first Reset";

    stage.reset (pose, false);
    EXPECT_TRUE (reads (stage.process (pose), 0.0, 0.0, 0.0));
    EXPECT_TRUE (bitForBit (stage.process (turned (70.0)), Orientation::relativeTo (pose, turned (70.0))));

    stage.reset (pose, true);
    EXPECT_TRUE (reads (stage.process (pose), 0.0, 10.0, 5.0));
    EXPECT_TRUE (reads (stage.process (turned (70.0, -20.0, 0.0)), 30.0, -20.0, 0.0));
}

TEST (DriftStage, OffPassesOnPullsAndRestartStartsTheCorrectionFromZero)
{
    DriftStage stage;
    const auto pose = turned (5.0, 3.0);
    EXPECT_TRUE (bitForBit (stage.process (pose, 0.0), pose));

    // On: a head held 5 degrees off centre for a minute is pulled most of the way back.
    stage.set ({ true, 15.0, 30.0 });
    Quaternion out;

    for (int i = 0; i <= 6000; ++i)
        out = stage.process (pose, i * 0.01);

    EXPECT_LT (std::abs (Orientation::toEulerAngles (out).yaw), 2.5f);
    EXPECT_NEAR (Orientation::toEulerAngles (out).pitch, 3.0f, 0.01f);

    // Restarted, the correction is zero: the pose reads as it is.
    stage.restart();
    EXPECT_TRUE (reads (stage.process (pose, 60.0), 5.0, 3.0, 0.0, 0.05));

    // Off again: unchanged, bit for bit.
    stage.set ({ false, 15.0, 30.0 });
    EXPECT_TRUE (bitForBit (stage.process (pose, 61.0), pose));
}

TEST (PredictionStage, OffPassesUnfedOnRunsAheadAndRestartForgetsTheMotion)
{
    PredictionStage stage;
    double t = 0.0;
    const auto turning = [&t] { return turned (100.0 * t); };   // 100 degrees a second
    const auto learnTheTurn = [&]
    {
        for (int i = 0; i < 30; ++i)
        {
            t += 0.01;
            stage.process (turning(), t);
        }
    };

    // Off: every pose passes bit for bit.
    for (int i = 0; i < 10; ++i)
    {
        t += 0.01;
        EXPECT_TRUE (bitForBit (stage.process (turning(), t), turning()));
    }

    // On: once the turn is learnt, the pose sent runs about 5 degrees ahead.
    stage.set (0.05);
    learnTheTurn();
    t += 0.01;
    EXPECT_NEAR (Orientation::toEulerAngles (stage.process (turning(), t)).yaw, 100.0 * t + 5.0, 1.0);

    // Off for a tenth of a second, on again: the first pose passes as it is, never carried
    // on by the step from the pose it saw before it was off.
    stage.set (0.0);

    for (int i = 0; i < 10; ++i)
    {
        t += 0.01;
        EXPECT_TRUE (bitForBit (stage.process (turning(), t), turning()));
    }

    stage.set (0.05);
    t += 0.01;
    EXPECT_TRUE (reads (stage.process (turning(), t), 100.0 * t, 0.0, 0.0, 1e-4));

    // A restart (Reset, a new frame, a new input) forgets the turn: the next pose passes
    // as it is.
    learnTheTurn();
    stage.restart();
    t += 0.01;
    EXPECT_TRUE (reads (stage.process (turned (-30.0), t), -30.0, 0.0, 0.0, 1e-4));
}

//==============================================================================
TEST (PoseStages, WithEveryStageOffASampleIsOnlyReReferenced)
{
    PoseStages stages;
    const auto sample = turned (25.0, -10.0, 4.0);
    EXPECT_TRUE (bitForBit (stages.process (sample, 1.0), Orientation::relativeTo ({}, sample)));

    stages.reset (false);
    const auto next = turned (35.0, -10.0, 4.0);
    EXPECT_TRUE (bitForBit (stages.process (next, 1.01), Orientation::relativeTo (sample, next)));
}

// The order of the stages, shown by what it implies rather than by re-typing it. A sensor
// clipped on at 45 degrees (about the forward axis) on a head whose tracker frame is
// turned and tilted (yaw 40, pitch 10, roll 5): the sensor sends world * head * conj (clip).
// Smoothing's own place among the mounting and the reference cannot be seen in a steady
// stream (a slerp commutes with a fixed rotation on either side); what Reset takes is
// checked below.
class PoseStagesOrder  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        motion.mounting = clip;
        motion.smoothingEnabled = true;
        motion.smoothing = strong;
        motion.drift = { true, 15.0, 30.0 };
        stages.setMotion (motion);

        // Reset with the head straight ahead.
        stages.process (sensorFor ({}), 0.0);
        stages.reset (false);
    }

    static Quaternion sensorFor (const Quaternion& head)
    {
        const Quaternion unclip { clip.w, -clip.x, -clip.y, -clip.z };
        return Orientation::multiply (Orientation::multiply (world, head), unclip);
    }

    static inline const Quaternion world = turned (40.0, 10.0, 5.0);
    MotionSettings motion;
    PoseStages stages;
};

TEST_F (PoseStagesOrder, TheMountingComesBeforeTheReference)
{
    // Mounting first, the reference is world: the head reads exactly as it moves. Were
    // the reference taken first, the output would be clip * head, a nod read partly as roll.
    struct Case
    {
        const char* what;
        double yaw, pitch, roll;
    };

    double t = 0.0;

    for (const auto& c : { Case { "a turn", 30.0, 0.0, 0.0 }, Case { "a nod", 0.0, 20.0, 0.0 },
                           Case { "a tilt", 0.0, 0.0, 15.0 } })
    {
        SCOPED_TRACE (c.what);
        EXPECT_TRUE (reads (stages.process (sensorFor (turned (c.yaw, c.pitch, c.roll)), t += 0.01), c.yaw, c.pitch, c.roll, 1e-3));

        // Back to straight ahead, and Reset again: the smoothing starts afresh, so the next
        // pose passes as it is.
        stages.process (sensorFor ({}), t += 0.01);
        stages.reset (false);
    }
}

TEST_F (PoseStagesOrder, TheDriftPullWorksOnThePoseAfterTheReferenceAndLeavesItsPitch)
{
    // The head held 5 degrees right of the new front, nodded 3: after the reference the
    // pose is yaw 5, pitch 3, inside the pull's window, so the heading is pulled back over a
    // minute. The tracker's own heading (40 and more, outside the window) would never be
    // pulled. The correction turns about the vertical of the referenced pose, so the pitch
    // stays 3 and the roll 0 throughout; on the tilted pose before the reference it would not.
    const auto sample = sensorFor (turned (5.0, 3.0, 0.0));
    Quaternion out;

    for (int i = 1; i <= 6000; ++i)
    {
        out = stages.process (sample, i * 0.01);
        const auto a = Orientation::toEulerAngles (out);
        ASSERT_NEAR (a.pitch, 3.0f, 1e-3f) << "sample " << i;
        ASSERT_NEAR (a.roll, 0.0f, 1e-3f) << "sample " << i;
    }

    EXPECT_LT (std::abs (Orientation::toEulerAngles (out).yaw), 2.5f);
}

TEST (PoseStages, ResetTakesThePoseAsMountedBeforeSmoothingAndReadsItWithoutASwing)
{
    MotionSettings motion;
    motion.mounting = clip;
    motion.smoothingEnabled = true;
    motion.smoothing = strong;
    motion.drift = { true, 15.0, 60.0 };

    PoseStages stages;
    stages.setMotion (motion);

    // A quick turn the smoothing has not caught up with when Reset comes.
    stages.process (turned (0.0), 0.0);
    stages.process (turned (60.0), 0.01);
    stages.reset (false);

    // The very next sample of that pose reads straight ahead: the reference is the
    // pose as mounted, not as smoothed, and neither the smoothing nor the drift
    // correction carries the old pose over.
    EXPECT_TRUE (reads (stages.process (turned (60.0), 0.02), 0.0, 0.0, 0.0, 1e-6));
}

TEST (PoseStages, ANewMountingRestartsTheSmoothingANewStrengthDoesNot)
{
    MotionSettings motion;
    motion.smoothingEnabled = true;
    motion.smoothing = strong;

    PoseStages stages;
    stages.setMotion (motion);
    stages.process (turned (0.0), 0.0);

    // Other numbers alone: the filter keeps its past, so a jump is still smoothed.
    motion.smoothing = OneEuroFilter::settingsFor (OneEuroFilter::Strength::medium);
    stages.setMotion (motion);
    EXPECT_LT (Orientation::toEulerAngles (stages.process (turned (50.0), 0.01)).yaw, 49.0f);

    // A new mounting is a new frame: the next sample passes as it is mounted.
    motion.mounting = clip;
    stages.setMotion (motion);
    const auto sample = turned (50.0);
    const auto mounted = Orientation::toEulerAngles (MountingCalibration::apply (sample, clip));
    EXPECT_TRUE (reads (stages.process (sample, 0.02), mounted.yaw, mounted.pitch, mounted.roll, 1e-4));
}

TEST (PoseStages, TheCalibrationIsFedEachSampleAsGivenBeforeAnyMounting)
{
    // A mounting already in force must not bend a new calibration: the sensor-to-head
    // rotation is found from the tracker's own frame, so the result is the one a
    // path without any mounting finds from the same samples.
    MotionSettings mounted;
    mounted.mounting = clip;
    PoseStages withMounting, without;
    withMounting.setMotion (mounted);

    // A sensor strapped on tilted: held still, then a nod down 25 degrees and back.
    const auto strap = Orientation::aboutAxis (1, 30.0);
    const auto sensor = [&strap] (const Quaternion& head) { return Orientation::multiply (head, strap); };
    double t = 0.0;

    for (auto* stages : { &withMounting, &without })
        stages->calibration().start();

    const auto feed = [&] (const Quaternion& head)
    {
        const auto sample = sensor (head);
        EXPECT_TRUE (bitForBit (withMounting.process (sample, t), MountingCalibration::apply (sample, clip)))
            << "the samples flow on through the mounting while the calibration runs";
        without.process (sample, t);
        t += 0.01;
    };

    for (double s = 0.0; s < 2.5; s += 0.01)
        feed ({});

    for (double s = 0.0; s <= 2.0; s += 0.01)
        feed (Orientation::aboutAxis (0, -25.0 * std::sin (juce::MathConstants<double>::pi * s / 2.0)));

    const auto found = withMounting.calibration().state(), plain = without.calibration().state();
    ASSERT_EQ (plain.step, CalibrationSteps::Step::finished);
    ASSERT_TRUE (plain.result.ok) << plain.result.reason;
    EXPECT_EQ (found.step, CalibrationSteps::Step::finished);
    EXPECT_TRUE (found.result.ok) << found.result.reason;
    EXPECT_TRUE (bitForBit (found.result.rotation, plain.result.rotation));
    EXPECT_EQ (found.startCount, 1);
}

// The prediction is the last stage, on the pose as referenced: with the stages before it
// on, a steady turn goes out ahead of what the same stages send without it; and Reset in
// the middle of a turn, a new mounting and a new input each make the next pose go out as
// it does without prediction, never carried on by the motion before them.
TEST (PoseStages, ThePredictionRunsAheadOfTheStagesBeforeItAndForgetsAtEachBreak)
{
    struct Break
    {
        const char* what;
        std::function<void (PoseStages&, MotionSettings&)> make;
    };

    const Break breaks[] {
        { "Reset", [] (PoseStages& s, MotionSettings&) { s.reset (false); } },
        { "a new mounting", [] (PoseStages& s, MotionSettings& m) { m.mounting = clip; s.setMotion (m); } },
        { "a new input", [] (PoseStages& s, MotionSettings&) { s.inputChanged(); } },
    };

    for (const auto& b : breaks)
    {
        SCOPED_TRACE (b.what);
        MotionSettings motion;
        motion.smoothingEnabled = true;
        motion.smoothing = OneEuroFilter::settingsFor (OneEuroFilter::Strength::medium);
        motion.drift.enabled = true;
        auto predicted = motion;
        predicted.predictionSeconds = 0.05;

        PoseStages stages, without;
        stages.setMotion (predicted);
        without.setMotion (motion);
        double t = 0.0;
        Quaternion sample, ahead, plain;

        for (int i = 0; i < 50; ++i, t += 0.01)
        {
            sample = turned (100.0 * t, 10.0);
            ahead = stages.process (sample, t);
            plain = without.process (sample, t);
        }

        // About 5 degrees ahead.
        EXPECT_NEAR (Orientation::toEulerAngles (ahead).yaw - Orientation::toEulerAngles (plain).yaw, 5.0, 1.5);

        // The turn goes on after the break.
        b.make (stages, predicted);
        b.make (without, motion);
        sample = turned (100.0 * t, 10.0);
        EXPECT_LT (juce::radiansToDegrees (RotationMath::angleBetween (stages.process (sample, t), without.process (sample, t))), 1.0e-6);
    }
}

// The prediction after medium smoothing, on the smoothing's own rest-turn-rest traces
// (100 Hz, intervals jittered +-30 %, 0.3 degrees of noise; 10 s at rest, a turn at 200
// degrees a second that stops dead at 90): at rest the jitter sent stays within a fifth
// of what smoothing alone leaves; once the head has stopped, the pose sent runs past 90 by
// at most half of speed times horizon (5 degrees at 50 ms), and within 100 ms it is back
// within half a degree.
TEST (PoseStages, AfterSmoothingThePredictionMakesNoJitterAtRestAndStopsWithTheHead)
{
    MotionSettings smoothing;
    smoothing.smoothingEnabled = true;
    smoothing.smoothing = OneEuroFilter::settingsFor (OneEuroFilter::Strength::medium);
    auto predicting = smoothing;
    predicting.predictionSeconds = 0.05;
    constexpr double stop = 10.45, finalYaw = 90.0;

    for (unsigned seed = 1; seed <= 8; ++seed)
    {
        SCOPED_TRACE (seed);
        const auto trace = MotionTraces::restTurnRest (seed);
        PoseStages alone, predicted;
        alone.setMotion (smoothing);
        predicted.setMotion (predicting);
        double overshoot = 0.0, lastOutside = stop;

        const auto plain = SmoothingFigures::measure (trace, [&] (const Quaternion& q, double t) { return alone.process (q, t); });
        const auto ahead = SmoothingFigures::measure (trace, [&] (const Quaternion& q, double t)
        {
            const auto out = predicted.process (q, t);
            const auto beyond = MotionTraces::yawDegrees (out) - finalYaw;

            if (t >= stop)
            {
                overshoot = std::max (overshoot, beyond);

                if (std::abs (beyond) > 0.5)
                    lastOutside = t;
            }

            return out;
        });

        EXPECT_LT (ahead.outputJitter, 1.2 * plain.outputJitter);
        EXPECT_LE (overshoot, 0.5 * 200.0 * 0.05);
        EXPECT_LE (lastOutside - stop, 0.1);
    }
}
