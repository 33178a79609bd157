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

    /** Maps -180..+180 degrees linearly onto min..max, unclamped (min > max reverses).
        Finite bounds and angle give a finite value, however large the bounds. */
    float scaleAngle (float angleDegrees, float min, float max) noexcept;

    /** The Hamilton product a * b: b's rotation about a's turned axes. */
    Quaternion multiply (const Quaternion& a, const Quaternion& b) noexcept;

    /** A rotation by degrees about one axis of the frame (x right, y forward, z up:
        axis 0, 1 or 2), anticlockwise when the axis points at the viewer.
    */
    Quaternion aboutAxis (int axis, double degrees) noexcept;

    /** The orientation toEulerAngles reads as these angles, for a roll within
        +-90 degrees: yaw (clockwise seen from above, so turning right is positive),
        then roll about the turned y, then pitch about the turned x. Angles given in
        the program's own convention come back unchanged.
    */
    Quaternion fromEulerAngles (double yawDegrees, double pitchDegrees, double rollDegrees) noexcept;

    /** The heading of a unit quaternion alone: the rotation about z by the yaw
        toEulerAngles reads from q. Taken as the reference it zeroes the yaw of q and
        leaves its pitch and roll as they were, level with gravity.
    */
    Quaternion headingOf (const Quaternion& q) noexcept;
}
