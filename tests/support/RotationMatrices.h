#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>

/** Rotations as 3x3 matrices, a formulation of the tests' own: products of matrices,
    never of quaternions, so a fault in the program's quaternion arithmetic cannot
    hide in the expected values built with them.
*/
namespace RotationMatrices
{
using Matrix = std::array<std::array<double, 3>, 3>;

/** Right-handed: about x (0) turns y towards z, about y (1) turns z towards x, about
    z (2) turns x towards y.
*/
inline Matrix turnAbout (int axis, double degrees)
{
    const auto a = degrees * juce::MathConstants<double>::pi / 180.0;
    const auto c = std::cos (a), s = std::sin (a);

    if (axis == 0)
        return { { { 1, 0, 0 }, { 0, c, -s }, { 0, s, c } } };

    if (axis == 1)
        return { { { c, 0, s }, { 0, 1, 0 }, { -s, 0, c } } };

    return { { { c, -s, 0 }, { s, c, 0 }, { 0, 0, 1 } } };
}

inline Matrix operator* (const Matrix& a, const Matrix& b)
{
    Matrix m {};

    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c)
            for (size_t k = 0; k < 3; ++k)
                m[r][c] += a[r][k] * b[k][c];

    return m;
}
} // namespace RotationMatrices
