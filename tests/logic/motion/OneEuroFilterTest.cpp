#include "logic/motion/OneEuroFilter.h"

#include "support/SmoothingFigures.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>

namespace
{
double degreesBetween (const Quaternion& a, const Quaternion& b)
{
    return juce::radiansToDegrees (RotationMath::angleBetween (a, b));
}

Quaternion yaw (double degrees)
{
    return Orientation::fromEulerAngles (degrees, 0.0, 0.0);
}
} // namespace

TEST (OneEuroFilter, NoJumpWhereTheYawWrapsAtHalfATurn)
{
    OneEuroFilter filter;
    MotionTraces::Noise noise (0.3, 11);
    Quaternion previous;
    bool first = true;

    // A slow turn from 170 through 180 to -170 degrees; the sensor's quaternion also
    // changes sign on the way, as some trackers' do.
    for (int i = 0; i <= 400; ++i)
    {
        const auto t = i * 0.01;
        auto sample = noise (yaw (170.0 + 5.0 * t));

        if (i % 3 == 0)
            sample = { -sample.w, -sample.x, -sample.y, -sample.z };

        const auto out = filter.process (sample, t);

        if (! first)
        {
            ASSERT_LT (degreesBetween (previous, out), 0.5) << t;
        }

        EXPECT_LT (degreesBetween (out, yaw (170.0 + 5.0 * t)), 1.0) << t;
        previous = out;
        first = false;
    }
}

TEST (OneEuroFilter, AfterResetTheNextSamplePassesWithoutASwing)
{
    OneEuroFilter filter;
    double t = 0.0;

    for (; t < 2.0; t += 0.01)
        filter.process (yaw (0.0), t);

    // A quick turn to 60 degrees: the output is still on its way when Reset comes.
    filter.process (yaw (60.0), t += 0.01);
    const auto midway = filter.process (yaw (60.0), t += 0.01);
    ASSERT_GT (degreesBetween (midway, yaw (60.0)), 1.0);

    filter.reset();
    const auto first = filter.process (yaw (60.0), t += 0.01);
    EXPECT_LT (degreesBetween (first, yaw (60.0)), 1.0e-9);

    for (int i = 0; i < 100; ++i)
        EXPECT_LT (degreesBetween (filter.process (yaw (60.0), t += 0.01), yaw (60.0)), 1.0e-9);
}

TEST (OneEuroFilter, StepsFollowTheArrivalTimesNotTheSampleCount)
{
    // The same small step seen at three sample rates, one of them irregular, and as
    // bursts of samples arriving at the same moment: half a second on, the outputs agree.
    struct Feed
    {
        const char* name;
        double interval, jitter;
        int burst;
    };

    const Feed feeds[] = { { "100 Hz", 0.01, 0.0, 1 },
                           { "100 Hz, intervals +-30 %", 0.01, 0.3, 1 },
                           { "250 Hz", 0.004, 0.0, 1 },
                           { "bursts of 4 at 25 Hz", 0.04, 0.0, 4 } };

    double remaining[4] {};

    for (size_t f = 0; f < std::size (feeds); ++f)
    {
        OneEuroFilter filter;
        std::mt19937 random (5);
        std::uniform_real_distribution<double> jitter (1.0 - feeds[f].jitter, 1.0 + feeds[f].jitter);
        Quaternion out;

        for (double t = 0.0; t < 0.5; t += feeds[f].interval * jitter (random))
        {
            for (int b = 0; b < feeds[f].burst; ++b)
                out = filter.process (yaw (t == 0.0 ? 0.0 : 0.5), t);

            ASSERT_TRUE (std::isfinite (out.w));
        }

        remaining[f] = degreesBetween (out, yaw (0.5));
        ASSERT_GT (remaining[f], 0.01) << feeds[f].name;
    }

    for (size_t f = 1; f < std::size (feeds); ++f)
    {
        SCOPED_TRACE (feeds[f].name);
        EXPECT_NEAR (remaining[f], remaining[0], 0.25 * remaining[0]);
    }
}

TEST (OneEuroFilter, MediumStrengthSmoothsRestAndKeepsUpWithATurn)
{
    // Deterministic arithmetic on seeded traces, not timing.
    for (unsigned seed = 1; seed <= 5; ++seed)
    {
        SCOPED_TRACE (seed);
        const auto trace = MotionTraces::restTurnRest (seed);
        const auto filtered = SmoothingFigures::oneEuro (trace, OneEuroFilter::settingsFor (OneEuroFilter::Strength::medium));
        const auto average = SmoothingFigures::movingAverageWithJitter (trace, filtered.outputJitter);

        EXPECT_GE (filtered.inputJitter / filtered.outputJitter, 5.0);
        EXPECT_LE (filtered.lagMs, 10.0);
        EXPECT_LE (filtered.lagMs, average.lagMs / 4.0);
    }
}

TEST (OneEuroFilter, ASampleWithNoDirectionLeavesTheOutputAsItWas)
{
    OneEuroFilter filter;
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    filter.process (yaw (20.0), 0.0);

    for (const auto& bad : { Quaternion { 0.0, 0.0, 0.0, 0.0 }, Quaternion { nan, 0.0, 0.0, 1.0 } })
        EXPECT_LT (degreesBetween (filter.process (bad, 0.01), yaw (20.0)), 1.0e-9);

    EXPECT_LT (degreesBetween (filter.process (yaw (20.0), 0.02), yaw (20.0)), 1.0e-9);
}
