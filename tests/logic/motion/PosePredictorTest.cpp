#include "support/MotionTraces.h"
#include "logic/motion/PosePredictor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

namespace
{
using RotationMath::Vector;

constexpr double degrees = juce::MathConstants<double>::pi / 180.0;

double angleDegrees (const Quaternion& a, const Quaternion& b)
{
    return RotationMath::angleBetween (a, b) / degrees;
}

bool bitForBit (const Quaternion& a, const Quaternion& b)
{
    return std::memcmp (&a, &b, sizeof (Quaternion)) == 0;
}

// A head turning at a steady angular velocity (in its own frame) from a start pose:
// start * exp (omega t).
Quaternion steadyTurn (const Quaternion& start, const Vector& omegaDegrees, double t)
{
    return Orientation::multiply (start, RotationMath::fromRotationVector (RotationMath::scaled (omegaDegrees, t * degrees)));
}

// 100 Hz with intervals jittered by +-30 %, from a seed.
std::vector<double> jitteredTimes (double seconds, unsigned seed = 1)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> jitter (0.7, 1.3);
    std::vector<double> times;

    for (double t = 0.0; t < seconds; t += 0.01 * jitter (random))
        times.push_back (t);

    return times;
}
} // namespace

//==============================================================================
// A steady turn about any axis, from a pose that is not level, is predicted the horizon
// ahead: the velocity is the head's own, and the step is taken in its frame. Within a
// small part of the way travelled over the horizon: a little more for a slow turn (the
// dead zone at rest takes a part of the horizon below tens of degrees a second) and a
// fast one (the horizon shortens towards 200 degrees a second).
TEST (PosePredictor, ASteadyTurnIsPredictedTheHorizonAhead)
{
    struct Case
    {
        const char* what;
        Quaternion start;
        Vector omegaDegrees;
        double horizon;
        double tolerance;   // of the way travelled
    };

    const auto tilted = Orientation::fromEulerAngles (30.0, 20.0, -15.0);
    const Case cases[] {
        { "yaw 100/s, 20 ms", {}, { 0.0, 0.0, -100.0 }, 0.02, 0.1 },
        { "yaw 100/s, 50 ms", {}, { 0.0, 0.0, -100.0 }, 0.05, 0.1 },
        { "yaw 100/s, 100 ms", {}, { 0.0, 0.0, -100.0 }, 0.1, 0.1 },
        { "pitch 60/s from a tilted pose, 50 ms", tilted, { 60.0, 0.0, 0.0 }, 0.05, 0.1 },
        { "roll and yaw 150/s from a tilted pose, 50 ms", tilted, { 0.0, 90.0, 120.0 }, 0.05, 0.25 },
        { "slow yaw 30/s, 50 ms", {}, { 0.0, 0.0, 30.0 }, 0.05, 0.15 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PosePredictor predictor;
        predictor.setHorizon (c.horizon);
        double worst = 0.0, meanGap = 0.0;
        int counted = 0;

        for (const auto t : jitteredTimes (1.5))
        {
            const auto out = predictor.process (steadyTurn (c.start, c.omegaDegrees, t), t);

            // Once the velocity is learnt (a quarter of a second), against where the head is
            // a horizon later; and how far ahead of the pose given it is.
            if (t > 0.25)
            {
                worst = std::max (worst, angleDegrees (out, steadyTurn (c.start, c.omegaDegrees, t + c.horizon)));
                meanGap += angleDegrees (out, steadyTurn (c.start, c.omegaDegrees, t));
                ++counted;
            }
        }

        const auto travel = RotationMath::length (c.omegaDegrees) * c.horizon;
        EXPECT_LT (worst, c.tolerance * travel) << "degrees from the pose a horizon later, of " << travel << " travelled";
        EXPECT_GT (meanGap / counted, (1.0 - c.tolerance) * travel) << "degrees ahead of the pose given";
    }
}

// Off (0) passes every pose bit for bit; a horizon beyond the longest is taken as the longest.
TEST (PosePredictor, OffPassesEveryPoseAsItIsAndTheHorizonIsBounded)
{
    PosePredictor predictor;

    for (const auto t : jitteredTimes (0.5))
    {
        const auto pose = steadyTurn ({}, { 0.0, 0.0, 200.0 }, t);
        EXPECT_TRUE (bitForBit (predictor.process (pose, t), pose)) << t;
    }

    for (const auto& [given, taken] : { std::pair { 0.5, 0.1 }, std::pair { -1.0, 0.0 }, std::pair { std::nan (""), 0.0 } })
    {
        predictor.setHorizon (given);
        EXPECT_EQ (predictor.getHorizon(), taken) << given;
    }
}

// After restart, and after a silence, the next pose passes as it is: the velocity from
// before would carry a jump that is no motion of the head.
TEST (PosePredictor, RestartAndASilenceForgetTheMotion)
{
    const std::pair<const char*, std::function<double (PosePredictor&, double)>> ways[] {
        { "restart", [] (PosePredictor& p, double t) { p.restart(); return t + 0.01; } },
        { "a silence longer than the longest gap", [] (PosePredictor&, double t) { return t + PosePredictor::longestGapSeconds + 0.01; } },
        { "a time that goes back", [] (PosePredictor&, double t) { return t - 1.0; } },
    };

    for (const auto& [what, interrupt] : ways)
    {
        SCOPED_TRACE (what);
        PosePredictor predictor;
        predictor.setHorizon (0.05);
        double t = 0.0;

        for (; t < 0.5; t += 0.01)
            predictor.process (steadyTurn ({}, { 0.0, 0.0, 150.0 }, t), t);

        ASSERT_GT (RotationMath::length (predictor.velocity()), 100.0 * degrees);

        const auto elsewhere = Orientation::fromEulerAngles (-60.0, 10.0, 0.0);
        t = interrupt (predictor, t);
        EXPECT_LT (angleDegrees (predictor.process (elsewhere, t), elsewhere), 1.0e-9);
        EXPECT_EQ (RotationMath::length (predictor.velocity()), 0.0);

        // And the head held there is not moved.
        EXPECT_LT (angleDegrees (predictor.process (elsewhere, t + 0.01), elsewhere), 1.0e-6);
    }
}

// A turn through +-180 degrees of yaw: no wrap-around on the way (the yaw angle jumps from
// 180 to -180 there; the rotation does not), and none where the tracker's quaternion
// changes sign, as some trackers' do (q and -q are the same pose).
TEST (PosePredictor, ATurnThroughTheBackIsPredictedWithoutAJump)
{
    PosePredictor predictor;
    predictor.setHorizon (0.05);
    double worst = 0.0;
    int count = 0;

    for (const auto t : jitteredTimes (1.0))
    {
        const auto yaw = 150.0 + 80.0 * t;   // from 150 through 180 to -130
        auto sample = Orientation::fromEulerAngles (yaw, 5.0, 0.0);

        if (++count % 3 == 0)
            sample = { -sample.w, -sample.x, -sample.y, -sample.z };

        const auto out = predictor.process (sample, t);

        if (t > 0.25)
            worst = std::max (worst, angleDegrees (out, Orientation::fromEulerAngles (yaw + 80.0 * 0.05, 5.0, 0.0)));
    }

    EXPECT_LT (worst, 1.0);
}

// A turn at 200 degrees a second that stops dead, given without noise or smoothing: once
// the head has stopped, the pose sent runs past the end by less than a sixth of speed
// times horizon (the velocity follows the stop at once, and the deceleration takes the
// pose back), and is back within half a degree of it in 100 ms. (Until the stop, a turn's
// pose is sent its lead ahead: nothing in the samples foretells a stop. After smoothing,
// which eases the stop over a few samples, PoseStagesTest bounds it by half.)
TEST (PosePredictor, ATurnThatStopsDeadIsOvershotLittleAndBriefly)
{
    for (const auto horizon : { 0.02, 0.05, 0.1 })
    {
        SCOPED_TRACE (horizon);
        PosePredictor predictor;
        predictor.setHorizon (horizon);
        constexpr double speed = 200.0, stop = 0.6, finalYaw = 120.0;
        double overshoot = 0.0, lastOutside = stop;

        for (const auto t : jitteredTimes (1.2))
        {
            const auto yaw = std::min (finalYaw, speed * t);
            const auto beyond = MotionTraces::yawDegrees (predictor.process (Orientation::fromEulerAngles (yaw, 0.0, 0.0), t)) - finalYaw;
            if (t < stop)
                continue;

            overshoot = std::max (overshoot, beyond);

            if (std::abs (beyond) > 0.5)
                lastOutside = t;
        }

        EXPECT_LE (overshoot, 0.15 * speed * horizon);
        EXPECT_LE (lastOutside - stop, 0.1);
    }
}

// Smoothed, a fast turn that has just begun is followed further ahead than one that has
// come a long way at speed: a head turns through a limited range, so the horizon shortens
// only once the turn is well under way (a turn at 300 degrees a second, early: its first
// 45 degrees; late: beyond 120). Raw poses are followed the same all along.
TEST (PosePredictor, ASmoothedFastTurnIsFollowedFurtherAheadEarlyThanLate)
{
    for (const auto smoothed : { true, false })
    {
        SCOPED_TRACE (smoothed);
        PosePredictor predictor;
        predictor.setHorizon (0.05);
        predictor.setSmoothed (smoothed);
        constexpr double speed = 300.0;
        double early = 0.0, late = 0.0;
        int earlyCount = 0, lateCount = 0;

        for (const auto t : jitteredTimes (1.0))
        {
            const auto yaw = std::max (0.0, speed * (t - 0.3));   // still, then turning from 0.3 s
            const auto lead = angleDegrees (predictor.process (Orientation::fromEulerAngles (yaw, 0.0, 0.0), t),
                                            Orientation::fromEulerAngles (yaw, 0.0, 0.0));

            if (yaw > 15.0 && yaw < 45.0)
            {
                early += lead;
                ++earlyCount;
            }
            else if (yaw > 120.0)
            {
                late += lead;
                ++lateCount;
            }
        }

        ASSERT_GT (earlyCount, 0);
        ASSERT_GT (lateCount, 0);

        if (smoothed)
            EXPECT_GT (early / earlyCount, 1.3 * late / lateCount) << "degrees ahead, early and late";
        else
            EXPECT_GT (late / lateCount, 0.9 * 300.0 * 0.05) << "degrees ahead, late";
    }
}

// A sensor's jitter at rest is not carried forward: around a still pose the spread of
// the poses sent stays within a little of the spread of those given, for the jitter of a
// raw sensor and for what smoothing leaves of it.
TEST (PosePredictor, JitterAtRestIsNotAmplified)
{
    for (const auto noiseDegrees : { 0.3, 0.05 })
    {
        SCOPED_TRACE (noiseDegrees);
        PosePredictor predictor;
        predictor.setHorizon (0.05);
        MotionTraces::Noise noise (noiseDegrees, 7);
        const auto still = Orientation::fromEulerAngles (20.0, -5.0, 3.0);
        double given = 0.0, sent = 0.0;
        int n = 0;

        for (const auto t : jitteredTimes (8.0, 3))
        {
            const auto pose = noise (still);
            const auto out = predictor.process (pose, t);

            if (t > 1.0)
            {
                given += std::pow (angleDegrees (pose, still), 2.0);
                sent += std::pow (angleDegrees (out, still), 2.0);
                ++n;
            }
        }

        EXPECT_LT (std::sqrt (sent / n), 1.2 * std::sqrt (given / n));
    }
}
