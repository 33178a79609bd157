#include "logic/orientation/Orientation.h"
#include "support/AxisRotation.h"
#include "support/RotationMatrices.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

using TestSupport::aboutAxis;

namespace
{
struct Range
{
    float min, max;
};

struct Result
{
    EulerAngles degrees;
    float scaledRoll, scaledPitch, scaledYaw;
    Quaternion relative;
};

// The whole arithmetic of one sample, as the engine chains it.
Result process (Quaternion reference, Quaternion sample, Range roll, Range pitch, Range yaw)
{
    EXPECT_TRUE (Orientation::normalise (reference));
    EXPECT_TRUE (Orientation::normalise (sample));

    Result r;
    r.relative = Orientation::relativeTo (reference, sample);
    r.degrees = Orientation::toEulerAngles (r.relative);
    r.scaledRoll = Orientation::scaleAngle (r.degrees.roll, roll.min, roll.max);
    r.scaledPitch = Orientation::scaleAngle (r.degrees.pitch, pitch.min, pitch.max);
    r.scaledYaw = Orientation::scaleAngle (r.degrees.yaw, yaw.min, yaw.max);
    return r;
}

// 30 degrees about Y after `degrees` about X, multiplied out on paper: with half angles
// a = 15 and b, (cos a, 0, sin a, 0) * (cos b, sin b, 0, 0) is
// (cos a cos b, cos a sin b, sin a cos b, -sin a sin b).
Quaternion rollThirtyAfterPitch (double degrees)
{
    const auto a = juce::MathConstants<double>::pi / 12.0, b = degrees * juce::MathConstants<double>::pi / 360.0;
    return { std::cos (a) * std::cos (b), std::cos (a) * std::sin (b), std::sin (a) * std::cos (b), -std::sin (a) * std::sin (b) };
}

//==============================================================================
// The expected rotations as matrices (support/RotationMatrices.h).
using namespace RotationMatrices;
using Vector = std::array<double, 3>;

// The matrix of a unit quaternion, the textbook formula.
Matrix matrixOf (const Quaternion& q)
{
    const auto w = q.w, x = q.x, y = q.y, z = q.z;
    return { { { 1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y) },
               { 2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x) },
               { 2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y) } } };
}

// Where a unit quaternion turns one of the head's axes (0 right, 1 forward, 2 up).
Vector turned (const Quaternion& q, int axis)
{
    const auto m = matrixOf (q);
    return { m[0][(size_t) axis], m[1][(size_t) axis], m[2][(size_t) axis] };
}

const Quaternion identity;
constexpr Range unit { 0.0f, 1.0f };
}

//==============================================================================
// Bit-exact results from an independent implementation of the same steps (double
// arithmetic, float rounding of the radians, of the degrees and of every scaling step).
struct GoldenCase
{
    const char* name;
    Quaternion reference, sample;
    Range roll, pitch, yaw;
    float expectedDegrees[3], expectedScaled[3], expectedRelative[4];
};

TEST (Orientation, MatchesIndependentImplementationBitForBit)
{
    const auto c45 = std::cos (juce::MathConstants<double>::pi / 4.0);

    const GoldenCase cases[] = {
        { "tracker line, identity reference",
          identity, { 0.9993, 0.0121, -0.0342, 0.0050 }, { -1.0f, 1.0f }, unit, { -180.0f, 180.0f },
          { -0x1.f6984ep+1f, 0x1.5e9216p+0f, -0x1.0d85a4p-1f },
          { -0x1.6566cp-6f, 0x1.01f296p-1f, -0x1.0d86p-1f },
          { 0x1.ffa814p-1f, 0x1.8c812p-7f, -0x1.182cb2p-5f, 0x1.47b088p-8f } },
        { "unnormalised sample, turned reference, reversed and offset ranges",
          { c45, 0.0, 0.0, c45 }, { 0.3, -0.5, 0.7, 0.2 }, { 100.0f, -100.0f }, { 0.0f, 360.0f }, { -0.5f, 2.5f },
          { -0x1.6b9a76p+5f, -0x1.643e88p+7f, -0x1.43b94ep+7f },
          { 0x1.9400f8p+4f, 0x1.e0bcp+0f, -0x1.6538c4p-2f },
          { 0x1.84256ep-2f, 0x1.368458p-3f, 0x1.d1c684p-1f, -0x1.368458p-4f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = process (c.reference, c.sample, c.roll, c.pitch, c.yaw);
        EXPECT_EQ (r.degrees.roll, c.expectedDegrees[0]);
        EXPECT_EQ (r.degrees.pitch, c.expectedDegrees[1]);
        EXPECT_EQ (r.degrees.yaw, c.expectedDegrees[2]);
        EXPECT_EQ (r.scaledRoll, c.expectedScaled[0]);
        EXPECT_EQ (r.scaledPitch, c.expectedScaled[1]);
        EXPECT_EQ (r.scaledYaw, c.expectedScaled[2]);
        EXPECT_EQ ((float) r.relative.w, c.expectedRelative[0]);
        EXPECT_EQ ((float) r.relative.x, c.expectedRelative[1]);
        EXPECT_EQ ((float) r.relative.y, c.expectedRelative[2]);
        EXPECT_EQ ((float) r.relative.z, c.expectedRelative[3]);
    }
}

TEST (Orientation, ReferencedToItselfEveryAngleIsZero)
{
    const auto turned = aboutAxis (2, 90.0);
    const auto r = process (turned, turned, unit, unit, unit);

    EXPECT_NEAR (r.relative.w, 1.0, 1e-12);
    EXPECT_EQ (r.degrees.roll, 0.0f);
    EXPECT_EQ (r.degrees.pitch, 0.0f);
    EXPECT_EQ (r.degrees.yaw, 0.0f);
}

TEST (Orientation, RollIsExactlyNinetyWhenRoundingPushesTheSineBeyondOne)
{
    // 2 * sin 45 * cos 45 rounds to slightly more than 1, where asin alone gives NaN.
    for (const auto sign : { 1.0, -1.0 })
    {
        const auto r = process (identity, aboutAxis (1, sign * 90.0), unit, unit, unit);
        EXPECT_EQ (r.degrees.roll, (float) sign * 90.0f);
        EXPECT_EQ (r.scaledRoll, sign > 0 ? 0.75f : 0.25f);
    }
}

TEST (Orientation, RollFlipsOnlyWhenPitchIsBeyondNinety)
{
    struct Case
    {
        double pitch;
        float expectedPitch, expectedRoll;
    };

    // Each sample is 30 degrees about Y after the pitch about X.
    for (const auto& c : { Case { 89.5, 89.5f, 30.0f }, Case { 90.0, 90.0f, 30.0f },
                           Case { 90.5, 90.5f, -30.0f }, Case { 120.0, 120.0f, -30.0f },
                           Case { -90.0, -90.0f, 30.0f }, Case { -120.0, -120.0f, -30.0f } })
    {
        SCOPED_TRACE (c.pitch);
        const auto r = process (identity, rollThirtyAfterPitch (c.pitch), unit, unit, unit);
        EXPECT_NEAR (r.degrees.pitch, c.expectedPitch, 1e-4f);
        EXPECT_NEAR (r.degrees.roll, c.expectedRoll, 1e-4f);
    }

    // The boundary itself: this sample's pitch rounds to exactly 90, and the roll keeps its sign.
    const auto r = process (identity, rollThirtyAfterPitch (90.0), unit, unit, unit);
    ASSERT_EQ (r.degrees.pitch, 90.0f);
    EXPECT_GT (r.degrees.roll, 0.0f);
}

TEST (Orientation, ScalingIsLinearUnclampedAndMayBeReversed)
{
    struct Case
    {
        float angle, min, max, expected;
    };

    for (const auto& c : { Case { -180.0f, 0.0f, 1.0f, 0.0f },
                           Case { 0.0f, 0.0f, 1.0f, 0.5f },
                           Case { 180.0f, 0.0f, 1.0f, 1.0f },
                           Case { 90.0f, 0.0f, 1.0f, 0.75f },
                           Case { -180.0f, 100.0f, -100.0f, 100.0f },
                           Case { 180.0f, 100.0f, -100.0f, -100.0f },
                           Case { 0.0f, 100.0f, -100.0f, 0.0f },
                           Case { 0.0f, 0.0f, 360.0f, 180.0f },
                           Case { 0.0f, 5.0f, 5.0f, 5.0f },
                           Case { 540.0f, 0.0f, 1.0f, 2.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.angle << " in " << c.min << ".." << c.max);
        EXPECT_EQ (Orientation::scaleAngle (c.angle, c.min, c.max), c.expected);
    }

    // Bounds at a float's limits overflow the float steps; the value is still finite.
    const auto biggest = std::numeric_limits<float>::max();

    for (const auto& c : { Case { 0.0f, -biggest, biggest, 0.0f },
                           Case { 180.0f, -biggest, biggest, biggest },
                           Case { -180.0f, biggest, -biggest, biggest },
                           Case { 90.0f, 0.0f, biggest, biggest * 0.75f },
                           Case { 540.0f, 0.0f, biggest, biggest } })
    {
        SCOPED_TRACE (testing::Message() << c.angle << " in " << c.min << ".." << c.max);
        EXPECT_FLOAT_EQ (Orientation::scaleAngle (c.angle, c.min, c.max), c.expected);
    }
}

TEST (Orientation, SamplesWithoutDirectionAreRefused)
{
    const auto inf = std::numeric_limits<double>::infinity();
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    for (const Quaternion& bad : { Quaternion { 0.0, 0.0, 0.0, 0.0 }, Quaternion { nan, 0.0, 0.0, 0.0 },
                                   Quaternion { 1.0, inf, 0.0, 0.0 }, Quaternion { 1.0, 0.0, 0.0, -inf } })
    {
        auto q = bad;
        EXPECT_FALSE (Orientation::normalise (q));
        EXPECT_EQ (std::memcmp (&q, &bad, sizeof (q)), 0) << "a refused sample is left as it was";
    }

    Quaternion q { 2.0, 0.0, 0.0, 0.0 };
    ASSERT_TRUE (Orientation::normalise (q));
    EXPECT_EQ (q.w, 1.0);
    EXPECT_EQ (q.x, 0.0);

    // The smallest float the input can carry still has a direction.
    Quaternion tiny { 0.0, (double) std::numeric_limits<float>::denorm_min(), 0.0, 0.0 };
    ASSERT_TRUE (Orientation::normalise (tiny));
    EXPECT_EQ (tiny.x, 1.0);
}

TEST (Orientation, EachAngleTurnsTheHeadAsTheConventionSays)
{
    // Frame x right, y forward, z up. Where the head's right (0), forward (1) and up (2)
    // axes point after each angle alone, worked out by hand from README's words.
    const auto c30 = std::cos (juce::MathConstants<double>::pi / 6.0), s30 = 0.5;

    struct Case
    {
        const char* what;
        double yaw, pitch, roll;
        int axis;
        Vector expected;
    };

    const Case cases[] {
        { "yaw 30 turns right: the nose swings towards +x", 30.0, 0.0, 0.0, 1, { s30, c30, 0.0 } },
        { "yaw 30 turns right: the right ear swings back", 30.0, 0.0, 0.0, 0, { c30, -s30, 0.0 } },
        { "pitch 30 looks up: the nose rises", 0.0, 30.0, 0.0, 1, { 0.0, c30, s30 } },
        { "pitch 30 looks up: the crown goes back", 0.0, 30.0, 0.0, 2, { 0.0, -s30, c30 } },
        { "roll 30 tilts right: the right ear drops", 0.0, 0.0, 30.0, 0, { c30, 0.0, -s30 } },
        { "roll 30 tilts right: the crown leans right", 0.0, 0.0, 30.0, 2, { s30, 0.0, c30 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto v = turned (Orientation::fromEulerAngles (c.yaw, c.pitch, c.roll), c.axis);

        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR (v[i], c.expected[i], 1e-12) << "component " << i;
    }
}

TEST (Orientation, QuaternionsWorkedOutOnPaper)
{
    const auto h = std::sqrt (0.5);
    const auto c = std::cos (juce::MathConstants<double>::pi / 8.0), s = std::sin (juce::MathConstants<double>::pi / 8.0);

    struct Case
    {
        const char* what;
        double yaw, pitch, roll;
        Quaternion expected;
    };

    const Case cases[] {
        // Half of 90 degrees about -z (turning right is clockwise seen from above).
        { "yaw 90", 90.0, 0.0, 0.0, { h, 0.0, 0.0, -h } },
        { "yaw -90", -90.0, 0.0, 0.0, { h, 0.0, 0.0, h } },
        // About +x: the nose (y) rises towards z.
        { "pitch 90", 0.0, 90.0, 0.0, { h, h, 0.0, 0.0 } },
        // About +y: the right ear (x) drops towards -z; cos 30 and sin 30.
        { "roll 60", 0.0, 0.0, 60.0, { std::sqrt (0.75), 0.0, 0.5, 0.0 } },
        // Yaw 90, then roll 45 about the turned forward axis, then pitch 90 about the turned
        // right axis: (h, 0, 0, -h) * (c, 0, s, 0) = h (c, s, s, -c), with c = cos 22.5 and
        // s = sin 22.5; times (h, h, 0, 0) gives (c - s, c + s, s - c, -(c + s)) / 2. As a check
        // by vectors: the head faces +x, its right ear (-y) tilted down by 45, and looking
        // straight up brings the nose to the tilted crown, (0, -h, h), the crown to -x.
        { "yaw 90, pitch 90, roll 45", 90.0, 90.0, 45.0, { (c - s) / 2, (c + s) / 2, (s - c) / 2, -(c + s) / 2 } },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        const auto q = Orientation::fromEulerAngles (k.yaw, k.pitch, k.roll);

        // q and -q are the same rotation.
        const auto sign = q.w * k.expected.w + q.x * k.expected.x + q.y * k.expected.y + q.z * k.expected.z < 0.0 ? -1.0 : 1.0;
        EXPECT_NEAR (sign * q.w, k.expected.w, 1e-12);
        EXPECT_NEAR (sign * q.x, k.expected.x, 1e-12);
        EXPECT_NEAR (sign * q.y, k.expected.y, 1e-12);
        EXPECT_NEAR (sign * q.z, k.expected.z, 1e-12);

        const auto angles = Orientation::toEulerAngles (k.expected);
        EXPECT_NEAR (angles.yaw, k.yaw, 1e-4);
        EXPECT_NEAR (angles.pitch, k.pitch, 1e-4);
        EXPECT_NEAR (angles.roll, k.roll, 1e-4);
    }

    const auto composite = turned (Orientation::fromEulerAngles (90.0, 90.0, 45.0), 1);
    EXPECT_NEAR (composite[0], 0.0, 1e-12);
    EXPECT_NEAR (composite[1], -h, 1e-12);
    EXPECT_NEAR (composite[2], h, 1e-12);
}

TEST (Orientation, AnglesGivenInTheProgramsConventionReadBackUnchanged)
{
    // Yaw turns right positive (about -z), then roll about the turned y, then pitch
    // about the turned x; past +-90 degrees of pitch the display mirrors the roll.
    // Checked against the product of rotation matrices, not of quaternions.
    for (const double yaw : { -179.0, -120.0, -30.0, 0.0, 45.0, 135.0, 179.0 })
        for (const double pitch : { -179.0, -135.0, -91.0, -60.0, 0.0, 20.0, 89.0, 91.0, 150.0, 179.0 })
            for (const double roll : { -89.0, -45.0, -5.0, 0.0, 10.0, 60.0, 89.0 })
            {
                SCOPED_TRACE (testing::Message() << yaw << ", " << pitch << ", " << roll);
                const auto q = Orientation::fromEulerAngles (yaw, pitch, roll);
                const auto angles = Orientation::toEulerAngles (q);
                EXPECT_NEAR (angles.yaw, yaw, 1e-3);
                EXPECT_NEAR (angles.pitch, pitch, 1e-3);
                EXPECT_NEAR (angles.roll, roll, 1e-3);

                const auto rollTurn = (pitch < -90.0 || pitch > 90.0) ? -roll : roll;
                const auto expected = turnAbout (2, -yaw) * turnAbout (1, rollTurn) * turnAbout (0, pitch);
                const auto actual = matrixOf (q);

                for (size_t r = 0; r < 3; ++r)
                    for (size_t c = 0; c < 3; ++c)
                        EXPECT_NEAR (actual[r][c], expected[r][c], 1e-12) << "row " << r << ", column " << c;
            }
}

TEST (Orientation, TheHeadingAloneAsReferenceZeroesYawAndKeepsPitchAndRoll)
{
    struct Case
    {
        double yaw, pitch, roll;
    };

    for (const auto& c : { Case { 40.0, 10.0, 5.0 }, Case { -150.0, -30.0, 70.0 }, Case { 90.0, 0.0, 0.0 },
                           Case { 10.0, 120.0, -20.0 }, Case { 0.0, 0.0, 0.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.yaw << ", " << c.pitch << ", " << c.roll);
        const auto sample = Orientation::fromEulerAngles (c.yaw, c.pitch, c.roll);
        const auto heading = Orientation::headingOf (sample);

        // A turn about the vertical only, so "level" stays level.
        EXPECT_EQ (heading.x, 0.0);
        EXPECT_EQ (heading.y, 0.0);

        const auto angles = Orientation::toEulerAngles (Orientation::relativeTo (heading, sample));
        EXPECT_NEAR (angles.yaw, 0.0, 0.01);
        EXPECT_NEAR (angles.pitch, c.pitch, 0.01);
        EXPECT_NEAR (angles.roll, c.roll, 0.01);
    }
}
