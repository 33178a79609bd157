#pragma once

#include "logic/orientation/Orientation.h"

#include <algorithm>
#include <cmath>

/** The few rotation helpers the motion stages share: inline, pure, callable from any thread. */
namespace RotationMath
{
struct Vector
{
    double x = 0.0, y = 0.0, z = 0.0;
};

inline double dot (const Vector& a, const Vector& b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline Vector cross (const Vector& a, const Vector& b) noexcept
{
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

inline double length (const Vector& v) noexcept { return std::sqrt (dot (v, v)); }

inline Vector scaled (const Vector& v, double s) noexcept { return { v.x * s, v.y * s, v.z * s }; }

inline Quaternion conjugate (const Quaternion& q) noexcept { return { q.w, -q.x, -q.y, -q.z }; }

inline double dot (const Quaternion& a, const Quaternion& b) noexcept
{
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}

/** q or -q (the same rotation), whichever lies in the hemisphere of near. */
inline Quaternion nearestTo (const Quaternion& q, const Quaternion& near) noexcept
{
    return dot (q, near) < 0.0 ? Quaternion { -q.w, -q.x, -q.y, -q.z } : q;
}

/** The angle in radians of the rotation from a to b (unit quaternions), 0..pi. */
inline double angleBetween (const Quaternion& a, const Quaternion& b) noexcept
{
    // atan2 keeps small angles exact, where acos of a dot product near 1 loses them.
    const auto d = Orientation::relativeTo (a, b);
    const auto sine = std::sqrt (d.x * d.x + d.y * d.y + d.z * d.z);
    return 2.0 * std::atan2 (sine, std::abs (d.w));
}

/** v turned by the unit quaternion q (q v q*). */
inline Vector rotate (const Quaternion& q, const Vector& v) noexcept
{
    const Vector u { q.x, q.y, q.z };
    const auto t = scaled (cross (u, v), 2.0);
    const auto c = cross (u, t);
    return { v.x + q.w * t.x + c.x, v.y + q.w * t.y + c.y, v.z + q.w * t.z + c.z };
}

/** The rotation by radians about a unit axis. */
inline Quaternion aboutAxis (const Vector& axis, double radians) noexcept
{
    const auto s = std::sin (radians * 0.5);
    return { std::cos (radians * 0.5), axis.x * s, axis.y * s, axis.z * s };
}

/** From a toward b by the fraction t (0..1) along the shortest arc; b is taken in a's
    hemisphere. Unit inputs give a unit result. */
inline Quaternion slerp (const Quaternion& a, const Quaternion& bIn, double t) noexcept
{
    const auto b = nearestTo (bIn, a);
    const auto cosine = std::min (1.0, dot (a, b));
    double wa = 1.0 - t, wb = t;

    // Below a thousandth of a radian the straight line is the arc to double precision.
    if (cosine < 0.9999995)
    {
        const auto angle = std::acos (cosine);
        const auto sine = std::sin (angle);
        wa = std::sin ((1.0 - t) * angle) / sine;
        wb = std::sin (t * angle) / sine;
    }

    Quaternion q { wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z };
    Orientation::normalise (q);
    return q;
}

/** The rotation vector of a unit quaternion: its axis times its angle in radians, for
    the rotation of at most half a turn (q is taken in the identity's hemisphere). */
inline Vector rotationVector (const Quaternion& qIn) noexcept
{
    const auto q = nearestTo (qIn, Quaternion {});
    const auto sine = std::sqrt (q.x * q.x + q.y * q.y + q.z * q.z);

    // atan2 keeps small angles exact; near zero the vector part is half the angle.
    const auto perSine = sine > 1.0e-12 ? 2.0 * std::atan2 (sine, q.w) / sine : 2.0;
    return { q.x * perSine, q.y * perSine, q.z * perSine };
}

/** The unit quaternion of a rotation vector (axis times angle in radians). */
inline Quaternion fromRotationVector (const Vector& v) noexcept
{
    const auto angle = length (v);

    if (angle < 1.0e-12)
        return { 1.0, 0.5 * v.x, 0.5 * v.y, 0.5 * v.z };

    return aboutAxis (scaled (v, 1.0 / angle), angle);
}

/** The unit quaternion of a rotation matrix given by its columns (images of x, y, z). */
inline Quaternion fromColumns (const Vector& cx, const Vector& cy, const Vector& cz) noexcept
{
    // Shepperd: divide by the largest of the four candidates, never by a small one.
    const auto trace = cx.x + cy.y + cz.z;
    Quaternion q;

    if (trace > 0.0)
    {
        const auto s = 2.0 * std::sqrt (1.0 + trace);
        q = { 0.25 * s, (cy.z - cz.y) / s, (cz.x - cx.z) / s, (cx.y - cy.x) / s };
    }
    else if (cx.x > cy.y && cx.x > cz.z)
    {
        const auto s = 2.0 * std::sqrt (1.0 + cx.x - cy.y - cz.z);
        q = { (cy.z - cz.y) / s, 0.25 * s, (cy.x + cx.y) / s, (cz.x + cx.z) / s };
    }
    else if (cy.y > cz.z)
    {
        const auto s = 2.0 * std::sqrt (1.0 + cy.y - cx.x - cz.z);
        q = { (cz.x - cx.z) / s, (cy.x + cx.y) / s, 0.25 * s, (cz.y + cy.z) / s };
    }
    else
    {
        const auto s = 2.0 * std::sqrt (1.0 + cz.z - cx.x - cy.y);
        q = { (cx.y - cy.x) / s, (cz.x + cx.z) / s, (cz.y + cy.z) / s, 0.25 * s };
    }

    Orientation::normalise (q);
    return q;
}
} // namespace RotationMath
