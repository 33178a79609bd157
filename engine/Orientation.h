#pragma once

#include <juce_core/juce_core.h>

/** A rotation as four doubles in the order w, x, y, z (Hamilton convention). */
struct Quaternion
{
    double w = 1.0, x = 0.0, y = 0.0, z = 0.0;
};

/** Roll (about Y), pitch (about X) and yaw (about Z), in degrees. */
struct EulerAngles
{
    float roll = 0.0f, pitch = 0.0f, yaw = 0.0f;
};

/** The orientation arithmetic of the tracker: pure functions, callable from any thread. */
namespace Orientation
{
    /** Divides q by its norm in place. Returns false, leaving q untouched, when the norm
        is zero, infinite or not a number: such a sample has no direction and must not
        reach the output or become the reference. */
    bool normalise (Quaternion& q) noexcept;

    /** conj (reference) * sample: the sample expressed relative to the reference. */
    Quaternion relativeTo (const Quaternion& reference, const Quaternion& sample) noexcept;

    /** Roll, pitch and yaw of a unit quaternion, in degrees, yaw counted clockwise, with
        the roll negated when the pitch passes beyond +-90 degrees. */
    EulerAngles toEulerAngles (const Quaternion& q) noexcept;

    /** Maps -180..+180 degrees linearly onto min..max, unclamped (min > max reverses). */
    float scaleAngle (float angleDegrees, float min, float max) noexcept;
}
