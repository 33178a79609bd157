#include "logic/motion/DriftPull.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Ten minutes at 100 Hz of a heading that creeps 0.1 degrees a second to the right,
// the listener facing front with natural small motion (up to 3 degrees of yaw, some
// pitch). onSample sees the time, the head's true yaw and pitch, and the output.
template <typename OnSample>
void creepingListener (DriftPull& pull, OnSample&& onSample, double turnAt = -1.0)
{
    const auto twoPi = juce::MathConstants<double>::twoPi;

    for (int i = 0; i <= 60000; ++i)
    {
        const auto t = i * 0.01;
        auto headYaw = 2.0 * std::sin (twoPi * 0.13 * t) + 1.0 * std::sin (twoPi * 0.41 * t + 1.0);
        const auto headPitch = 4.0 * std::sin (twoPi * 0.07 * t);

        // A turn to 30 degrees at 200 degrees a second, held 10 s, and back.
        if (turnAt >= 0.0 && t >= turnAt && t < turnAt + 10.3)
            headYaw = std::min ({ 30.0, (t - turnAt) * 200.0, (turnAt + 10.3 - t) * 200.0 });

        const auto sample = Orientation::fromEulerAngles (headYaw + 0.1 * t, headPitch, 0.0);
        onSample (t, headYaw, headPitch, Orientation::toEulerAngles (pull.process (sample, t)));
    }
}
} // namespace

TEST (DriftPull, CancelsASteadyCreepWhileTheListenerFacesFront)
{
    DriftPull pull ({ true, 15.0, 60.0 });
    double largestBefore = 0.0, largestAfter = 0.0;

    creepingListener (pull, [&] (double t, double headYaw, double headPitch, EulerAngles out)
    {
        const auto error = std::abs (out.yaw - headYaw);
        (t < 120.0 ? largestBefore : largestAfter) = std::max (t < 120.0 ? largestBefore : largestAfter, error);
        ASSERT_NEAR (out.pitch, headPitch, 1.0e-3) << t;
    });

    // Measured: 2.8 degrees at the worst, about a minute in; 1.1 from the third minute on.
    EXPECT_LT (largestBefore, 3.5) << "largest offset in the first two minutes";
    EXPECT_LE (largestAfter, 2.0) << "largest offset from the third minute on; before: " << largestBefore;
    EXPECT_NEAR (pull.creepDegreesPerSecond(), 0.1, 0.01);
}

TEST (DriftPull, ALookToTheSideIsNotPulled)
{
    DriftPull pull ({ true, 15.0, 60.0 });
    const auto turnAt = 300.0;

    creepingListener (pull, [&] (double t, double headYaw, double, EulerAngles out)
    {
        if (t >= turnAt + 0.15 && t <= turnAt + 10.15)
        {
            ASSERT_NEAR (out.yaw, 30.0, 1.0) << t;
        }
        else if (t >= 120.0)
        {
            ASSERT_NEAR (out.yaw, headYaw, 2.0) << t;
        }
    }, turnAt);
}

TEST (DriftPull, OffTheCreepShowsInFull)
{
    DriftPull pull ({ false, 15.0, 60.0 });
    double lastError = 0.0;

    creepingListener (pull, [&] (double, double headYaw, double, EulerAngles out) { lastError = out.yaw - headYaw; });

    EXPECT_NEAR (lastError, 60.0, 0.01);
}

TEST (DriftPull, ResetStartsTheCorrectionAgainButKeepsTheCreepLearned)
{
    DriftPull pull ({ true, 15.0, 60.0 });
    creepingListener (pull, [] (double, double, double, EulerAngles) {});
    ASSERT_NEAR (pull.creepDegreesPerSecond(), 0.1, 0.01);

    pull.reset();
    EXPECT_EQ (pull.correctionDegrees(), 0.0);
    EXPECT_NEAR (pull.creepDegreesPerSecond(), 0.1, 0.01);

    pull.setSettings ({ false, 15.0, 60.0 });
    EXPECT_EQ (pull.creepDegreesPerSecond(), 0.0);
}

TEST (DriftPull, ASampleWithNoDirectionChangesNothing)
{
    DriftPull pull ({ true, 15.0, 60.0 });
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    pull.process (Orientation::fromEulerAngles (5.0, 0.0, 0.0), 0.0);
    pull.process ({ nan, 0.0, 0.0, 1.0 }, 1.0);

    EXPECT_EQ (pull.correctionDegrees(), 0.0);
    EXPECT_EQ (pull.creepDegreesPerSecond(), 0.0);
    EXPECT_TRUE (std::isfinite (pull.process (Orientation::fromEulerAngles (5.0, 0.0, 0.0), 1.01).w));
}
