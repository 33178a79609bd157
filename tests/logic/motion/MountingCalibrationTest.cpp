#include "logic/motion/MountingCalibration.h"

#include "support/MotionTraces.h"

#include <gtest/gtest.h>

namespace
{
using Orientation::aboutAxis;
using Orientation::multiply;

struct Mounting
{
    const char* name;
    Quaternion sensorOnHead; // sensor = heading * head * sensorOnHead
    double headingDegrees;   // the tracker's own heading reference, arbitrary
};

const Mounting mountings[] = {
    { "identity", {}, 0.0 },
    { "90 degrees about the left-right axis", aboutAxis (0, 90.0), 123.0 },
    { "90 degrees about the front-back axis", aboutAxis (1, 90.0), -77.0 },
    { "90 degrees about the vertical axis", aboutAxis (2, 90.0), 200.0 },
    { "45-degree clip on a headband", aboutAxis (0, -45.0), 31.0 },
    { "upside down", aboutAxis (1, 180.0), -150.0 },
    { "arbitrary", multiply (aboutAxis (2, 37.0), multiply (aboutAxis (0, -71.0), aboutAxis (1, 123.0))), 64.0 },
};

Quaternion sensorFor (const Mounting& m, const Quaternion& head)
{
    return multiply (multiply (aboutAxis (2, m.headingDegrees), head), m.sensorOnHead);
}

// The two steps as the user takes them: 1.5 s held still, then a nod down to
// nodDegrees and back over 2 s, at 100 Hz with 0.3 degrees of noise. headDuring
// turns the whole head (a tilt held through both steps); nodAxisTilt leans the nod's axis.
MountingCalibration::Result calibrate (const Mounting& m, double nodDegrees, unsigned seed,
                                       Quaternion headDuring = {}, double nodAxisTilt = 0.0,
                                       Quaternion* stillPose = nullptr)
{
    MotionTraces::Noise noise (0.3, seed);
    StillnessDetector detector;
    double t = 0.0;

    for (; t < 1.5; t += 0.01)
        detector.add (noise (sensorFor (m, headDuring)), t);

    EXPECT_TRUE (detector.isStill());

    NodTracker nod;
    nod.start (detector.stillPose());
    const auto lean = aboutAxis (1, nodAxisTilt);

    for (double s = 0.0; s <= 2.0; s += 0.01, t += 0.01)
    {
        const auto pitch = -nodDegrees * std::sin (juce::MathConstants<double>::pi * s / 2.0);
        const auto nodding = multiply (multiply (lean, aboutAxis (0, pitch)), RotationMath::conjugate (lean));
        nod.add (noise (sensorFor (m, multiply (headDuring, nodding))));
    }

    if (stillPose != nullptr)
        *stillPose = detector.stillPose();

    return MountingCalibration::compute (detector.stillPose(), nod.deepest());
}
} // namespace

TEST (MountingCalibration, EveryMountingGivesTheHeadsOwnAxes)
{
    struct Motion
    {
        const char* name;
        double yaw, pitch, roll;
    };

    const Motion motions[] = { { "turn right 30", 30.0, 0.0, 0.0 },
                               { "nod down 20", 0.0, -20.0, 0.0 },
                               { "tilt 15", 0.0, 0.0, 15.0 } };
    unsigned seed = 1;

    for (const auto& m : mountings)
    {
        SCOPED_TRACE (m.name);
        Quaternion still;
        const auto result = calibrate (m, 25.0, seed++, {}, 0.0, &still);
        ASSERT_TRUE (result.ok) << result.reason;

        // Reset at the still pose, as the user would after calibrating.
        const auto reference = MountingCalibration::apply (still, result.rotation);

        for (const auto& motion : motions)
        {
            SCOPED_TRACE (motion.name);
            const auto head = Orientation::fromEulerAngles (motion.yaw, motion.pitch, motion.roll);
            const auto sample = MountingCalibration::apply (sensorFor (m, head), result.rotation);
            const auto angles = Orientation::toEulerAngles (Orientation::relativeTo (reference, sample));

            EXPECT_NEAR (angles.yaw, motion.yaw, 0.5);
            EXPECT_NEAR (angles.pitch, motion.pitch, 0.5);
            EXPECT_NEAR (angles.roll, motion.roll, 0.5);
        }
    }
}

TEST (MountingCalibration, RefusesANodTooSmallOrNotLevel)
{
    struct Case
    {
        const char* name;
        double nodDegrees;
        Quaternion headDuring;
        double nodAxisTilt;
        const char* reason;
    };

    const Case cases[] = {
        { "a nod of 5 degrees", 5.0, {}, 0.0, "nod further" },
        { "a nod leaning 30 degrees sideways", 25.0, {}, 30.0, "keep your head level while nodding" },
        { "a nod with the head tilted 30 degrees", 25.0, aboutAxis (1, 30.0), 0.0, "keep your head level while nodding" },
    };

    for (const auto& m : mountings)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (m.name) + ": " + c.name);
            const auto result = calibrate (m, c.nodDegrees, 7, c.headDuring, c.nodAxisTilt);
            EXPECT_FALSE (result.ok);
            EXPECT_EQ (result.reason, c.reason);
        }
    }

    EXPECT_EQ (MountingCalibration::compute ({ 0.0, 0.0, 0.0, 0.0 }, {}).ok, false);
}

TEST (MountingCalibration, DescribesTheMountingInWords)
{
    struct Case
    {
        Quaternion sensorOnHead;
        const char* words;
    };

    const Case cases[] = {
        { {}, "sensor aligned with the head" },
        { aboutAxis (2, 90.0), "sensor turned 90 degrees about the vertical axis, to the left" },
        { aboutAxis (0, -45.0), "sensor turned 45 degrees about the left-right axis, front down" },
        { aboutAxis (1, 180.0), "sensor turned 180 degrees about the front-back axis" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MountingCalibration::describe (RotationMath::conjugate (c.sensorOnHead)), c.words);

    EXPECT_TRUE (MountingCalibration::describe (RotationMath::conjugate (mountings[6].sensorOnHead))
                     .startsWith ("sensor turned "));
}

TEST (StillnessDetector, StillOnlyAfterASecondOfRestDespiteNoise)
{
    MotionTraces::Noise noise (0.3, 3);
    StillnessDetector detector;
    double t = 0.0;

    // A slow turn, 5 degrees a second, is motion however noisy.
    for (; t < 3.0; t += 0.01)
        ASSERT_FALSE (detector.add (noise (aboutAxis (2, 5.0 * t)), t)) << t;

    const auto rest = aboutAxis (2, 15.0);
    const auto restStart = t;

    for (; t < restStart + 0.8; t += 0.01)
        ASSERT_FALSE (detector.add (noise (rest), t)) << t;

    for (; t < restStart + 1.3; t += 0.01)
        detector.add (noise (rest), t);

    for (; t < restStart + 10.0; t += 0.01)
        ASSERT_TRUE (detector.add (noise (rest), t)) << t;

    // The mean of the rest: far closer to the pose than one noisy sample.
    EXPECT_LT (juce::radiansToDegrees (RotationMath::angleBetween (detector.stillPose(), rest)), 0.1);

    detector.reset();
    EXPECT_FALSE (detector.add (rest, t));
}

TEST (CalibrationSteps, LookAheadThenNodThenTheResultOrTheReason)
{
    struct Case
    {
        double nodDegrees;
        bool ok;
        const char* reason;
    };

    const Case cases[] = { { 20.0, true, "" }, { 5.0, false, "nod further" } };
    const auto& m = mountings[4];

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.nodDegrees);
        MotionTraces::Noise noise (0.3, 7);
        CalibrationSteps steps;
        steps.start();
        double t = 0.0;

        // Moving about first: no step is taken until the head holds still.
        for (; t < 2.0; t += 0.01)
            EXPECT_EQ (steps.add (noise (sensorFor (m, aboutAxis (2, 20.0 * std::sin (3.0 * t)))), t),
                       CalibrationSteps::Step::lookAhead);

        for (double s = 0.0; s < 1.5 && steps.step() == CalibrationSteps::Step::lookAhead; s += 0.01, t += 0.01)
            steps.add (noise (sensorFor (m, {})), t);

        ASSERT_EQ (steps.step(), CalibrationSteps::Step::nod);

        // Held still a while longer, the nod has not begun: nothing is decided.
        for (double s = 0.0; s < 1.0; s += 0.01, t += 0.01)
            EXPECT_EQ (steps.add (noise (sensorFor (m, {})), t), CalibrationSteps::Step::nod);

        for (double s = 0.0; s <= 2.0 && steps.step() == CalibrationSteps::Step::nod; s += 0.01, t += 0.01)
            steps.add (noise (sensorFor (m, aboutAxis (0, -c.nodDegrees * std::sin (juce::MathConstants<double>::pi * s / 2.0)))), t);

        ASSERT_EQ (steps.step(), CalibrationSteps::Step::finished);
        EXPECT_EQ (steps.result().ok, c.ok);
        EXPECT_EQ (steps.result().reason, c.reason);
        EXPECT_NEAR (steps.nodDepthDegrees(), c.nodDegrees, 1.5);

        if (c.ok)
        {
            const auto off = RotationMath::angleBetween (steps.result().rotation, RotationMath::conjugate (m.sensorOnHead));
            EXPECT_LT (juce::radiansToDegrees (off), 1.0);
        }

        steps.start();
        EXPECT_EQ (steps.step(), CalibrationSteps::Step::lookAhead);
        EXPECT_FALSE (steps.result().ok);
    }
}
