#include "logic/orientation/Orientation.h"

#include <cmath>
#include <limits>

namespace Orientation
{

bool normalise (Quaternion& q) noexcept
{
    const auto n = std::sqrt (q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);

    if (! std::isfinite (n) || n == 0.0)
        return false;

    q.w /= n;
    q.x /= n;
    q.y /= n;
    q.z /= n;
    return true;
}

Quaternion relativeTo (const Quaternion& r, const Quaternion& s) noexcept
{
    return { r.w * s.w + r.x * s.x + r.y * s.y + r.z * s.z,
             r.w * s.x - r.x * s.w - r.y * s.z + r.z * s.y,
             r.w * s.y + r.x * s.z - r.y * s.w - r.z * s.x,
             r.w * s.z - r.x * s.y + r.y * s.x - r.z * s.w };
}

// Receivers compare against values computed this way, so the float rounding of the
// radians before the conversion is part of the result.
static float radiansToDegrees (double radians) noexcept
{
    return (float) ((double) (float) radians * 57.29577951308232);
}

EulerAngles toEulerAngles (const Quaternion& q) noexcept
{
    const auto s = 2.0 * (q.y * q.w - q.z * q.x);
    const auto roll = std::abs (s) >= 1.0 ? std::copysign (juce::MathConstants<double>::halfPi, s)
                                          : std::asin (s);
    const auto pitch = std::atan2 (2.0 * (q.z * q.y + q.x * q.w), 1.0 - 2.0 * (q.x * q.x + q.y * q.y));
    const auto yaw = std::atan2 (2.0 * (q.z * q.w + q.y * q.x), 1.0 - 2.0 * (q.y * q.y + q.z * q.z));

    EulerAngles angles;
    angles.roll = radiansToDegrees (roll);
    angles.pitch = radiansToDegrees (pitch);
    angles.yaw = radiansToDegrees (yaw) * -1.0f;

    // Past +-90 degrees of pitch the head is upside down, and the arcsine alone
    // would report the roll mirrored.
    if (angles.pitch < -90.0f || angles.pitch > 90.0f)
        angles.roll = -angles.roll;

    return angles;
}

float scaleAngle (float angleDegrees, float min, float max) noexcept
{
    const auto scaled = ((max - min) * (angleDegrees - (-180.0f))) / 360.0f + min;

    if (std::isfinite (scaled) || ! std::isfinite (angleDegrees) || ! std::isfinite (min) || ! std::isfinite (max))
        return scaled;

    // Bounds near a float's limits overflow its steps; in doubles the value lies
    // between them (or near, for an angle a little beyond 180), so it is finite.
    const auto wide = ((double) max - (double) min) * ((double) angleDegrees + 180.0) / 360.0 + (double) min;
    return (float) juce::jlimit ((double) -std::numeric_limits<float>::max(), (double) std::numeric_limits<float>::max(), wide);
}

Quaternion multiply (const Quaternion& a, const Quaternion& b) noexcept
{
    return { a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
             a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
             a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
             a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w };
}

Quaternion aboutAxis (int axis, double degrees) noexcept
{
    const auto half = juce::degreesToRadians (degrees) * 0.5;
    Quaternion q { std::cos (half), 0.0, 0.0, 0.0 };
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = std::sin (half);
    return q;
}

Quaternion fromEulerAngles (double yawDegrees, double pitchDegrees, double rollDegrees) noexcept
{
    // toEulerAngles mirrors the roll once the pitch passes +-90 degrees; undo that
    // so the same angles read back.
    const auto roll = (pitchDegrees < -90.0 || pitchDegrees > 90.0) ? -rollDegrees : rollDegrees;

    return multiply (multiply (aboutAxis (2, -yawDegrees), aboutAxis (1, roll)), aboutAxis (0, pitchDegrees));
}

Quaternion headingOf (const Quaternion& q) noexcept
{
    // The yaw toEulerAngles reads, before its sign is turned for display.
    const auto yaw = std::atan2 (2.0 * (q.z * q.w + q.y * q.x), 1.0 - 2.0 * (q.y * q.y + q.z * q.z));
    return { std::cos (yaw * 0.5), 0.0, 0.0, std::sin (yaw * 0.5) };
}

} // namespace Orientation
