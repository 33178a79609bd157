// opentrack's two outputs, built exactly as opentrack builds them, read by the
// tracker input: its OSC output through the input key made for it, its UDP output
// with no setting at all.
//
// opentrack's angle convention, as its trackers fill them in and its UDP output
// sends them (tracker-rift-140 negates the Oculus yaw, which turns left positive,
// and keeps its pitch and roll; tracker-steamvr does the same from OpenVR's matrix;
// the X-Plane plugin writes yaw and pitch straight into the pilot's head heading and
// pitch): yaw positive to the right, pitch positive up, roll positive to the left.
// This program counts yaw positive to the right, pitch up and roll to the right, so
// opentrack's roll reads here with the opposite sign.

#include "logic/input/DatagramDispatcher.h"
#include "support/OscMessageReading.h"
#include "support/RawOsc.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct QtQuaternion
{
    float scalar, x, y, z;
};

// Qt's QQuaternion::fromEulerAngles (qquaternion.cpp), in float as Qt computes it.
QtQuaternion qtFromEulerAngles (float pitch, float yaw, float roll)
{
    const auto degreesToRadians = float (juce::MathConstants<double>::pi / 180);   // qDegreesToRadians (float)
    pitch = pitch * degreesToRadians;
    yaw = yaw * degreesToRadians;
    roll = roll * degreesToRadians;

    pitch *= 0.5f;
    yaw *= 0.5f;
    roll *= 0.5f;

    const float c1 = std::cos (yaw);
    const float s1 = std::sin (yaw);
    const float c2 = std::cos (roll);
    const float s2 = std::sin (roll);
    const float c3 = std::cos (pitch);
    const float s3 = std::sin (pitch);
    const float c1c2 = c1 * c2;
    const float s1s2 = s1 * s2;

    return { c1c2 * c3 + s1s2 * s3, c1c2 * s3 + s1s2 * c3, s1 * c2 * c3 - c1 * s2 * s3, c1 * s2 * c3 - s1 * c2 * s3 };
}

// QQuaternion::normalized: a length within Qt's fuzzy compare of 1 leaves it as it is.
QtQuaternion qtNormalized (QtQuaternion q)
{
    const auto length = std::hypot (std::hypot (q.x, q.y), std::hypot (q.z, q.scalar));

    if (std::abs (length - 1.0f) * 100000.0f <= std::min (std::abs (length), 1.0f))
        return q;

    return { q.scalar / length, q.x / length, q.y / length, q.z / length };
}

/** What opentrack's OSC output sends for a pose (proto-osc/proto.cpp). */
juce::OSCMessage opentrackOscMessage (double yaw, double pitch, double roll)
{
    const auto q = qtNormalized (qtFromEulerAngles ((float) pitch, (float) yaw, (float) -roll));
    return juce::OSCMessage ("/bridge/quat", q.scalar, q.x, q.y, q.z);
}

InputKey opentrackOscKey()
{
    return InputKey::parse (InputKeys::opentrackOsc).key.value();
}

Quaternion sampleThroughOsc (double yaw, double pitch, double roll)
{
    const auto event = TrackerParser::readOscMessage (opentrackOscMessage (yaw, pitch, roll), opentrackOscKey());
    EXPECT_EQ (event.kind, TrackerParser::Event::Kind::sample);
    auto sample = event.sample;
    EXPECT_TRUE (Orientation::normalise (sample));
    return sample;
}

Quaternion sampleThroughUdp (double yaw, double pitch, double roll)
{
    const auto bytes = opentrackDatagram (1.0, -2.0, 3.0, yaw, pitch, roll);
    const auto event = TrackerParser::readDatagram (bytes.data(), bytes.size(), InputKey()).event;
    EXPECT_EQ (event.kind, TrackerParser::Event::Kind::sample);
    auto sample = event.sample;
    EXPECT_TRUE (Orientation::normalise (sample));
    return sample;
}

EulerAngles readThroughOsc (double yaw, double pitch, double roll)
{
    return Orientation::toEulerAngles (sampleThroughOsc (yaw, pitch, roll));
}

EulerAngles readThroughUdp (double yaw, double pitch, double roll)
{
    return Orientation::toEulerAngles (sampleThroughUdp (yaw, pitch, roll));
}

/** The angle of the rotation that takes one orientation to the other, in degrees. */
double degreesBetween (const Quaternion& a, const Quaternion& b)
{
    const auto d = Orientation::relativeTo (a, b);
    return juce::radiansToDegrees (2.0 * std::atan2 (std::sqrt (d.x * d.x + d.y * d.y + d.z * d.z), std::abs (d.w)));
}

void expectAngles (const EulerAngles& got, float yaw, float pitch, float roll, float tolerance)
{
    EXPECT_NEAR (got.yaw, yaw, tolerance);
    EXPECT_NEAR (got.pitch, pitch, tolerance);
    EXPECT_NEAR (got.roll, roll, tolerance);
}
} // namespace

TEST (Opentrack, TheOscKeyIsAPermutationWithOneSign)
{
    const auto key = opentrackOscKey();
    EXPECT_EQ (key.component, (std::array<std::int8_t, 4> { 0, 1, 3, 2 }));
    EXPECT_EQ (key.sign, (std::array<std::int8_t, 4> { 1, 1, -1, 1 }));
}

TEST (Opentrack, TurnNodAndTiltComeOutOnTheirOwnAxisWithTheDocumentedSign)
{
    struct Pose
    {
        const char* what;
        double yaw, pitch, roll;             // as opentrack sends them
        float expectedYaw, expectedPitch, expectedRoll;
    };

    const Pose poses[] = {
        { "turn right", 30, 0, 0, 30, 0, 0 },
        { "turn left", -75, 0, 0, -75, 0, 0 },
        { "nod up", 0, 20, 0, 0, 20, 0 },
        { "nod down", 0, -35, 0, 0, -35, 0 },
        { "tilt left", 0, 0, 15, 0, 0, -15 },
        { "tilt right", 0, 0, -40, 0, 0, 40 },
        { "turned round", 170, 0, 0, 170, 0, 0 },
    };

    for (const auto& p : poses)
    {
        SCOPED_TRACE (p.what);

        {
            SCOPED_TRACE ("OSC output, its input key");
            expectAngles (readThroughOsc (p.yaw, p.pitch, p.roll), p.expectedYaw, p.expectedPitch, p.expectedRoll, 1e-3f);
        }

        {
            SCOPED_TRACE ("UDP output");
            expectAngles (readThroughUdp (p.yaw, p.pitch, p.roll), p.expectedYaw, p.expectedPitch, p.expectedRoll, 1e-4f);
        }
    }
}

TEST (Opentrack, BothOutputsGiveTheSameOrientationForAnyPose)
{
    // opentrack composes yaw, then pitch, then roll; this program takes the same
    // orientation apart as yaw, roll, pitch, so a combined pose reads differently
    // from opentrack's numbers, but the two outputs must agree on it.
    for (double yaw = -170.0; yaw < 180.0; yaw += 37.0)
        for (double pitch = -80.0; pitch < 90.0; pitch += 23.0)
            for (double roll = -85.0; roll < 90.0; roll += 29.0)
            {
                EXPECT_LT (degreesBetween (sampleThroughOsc (yaw, pitch, roll), sampleThroughUdp (yaw, pitch, roll)), 1e-3)
                    << yaw << " " << pitch << " " << roll;
            }
}
