#pragma once

#include "logic/orientation/Orientation.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace TestSupport
{
    /** The rotation by degrees about one frame axis (0 x, 1 y, 2 z), anticlockwise seen
        from the axis's tip, written out from its definition (cos and sin of the half
        angle) rather than taken from Orientation::aboutAxis, so the checks of the
        program's quaternion arithmetic do not build their inputs with it. The arguments
        are in Orientation::aboutAxis's order.
    */
    inline Quaternion aboutAxis (int axis, double degrees)
    {
        const auto half = degrees * juce::MathConstants<double>::pi / 360.0;
        Quaternion q { std::cos (half), 0.0, 0.0, 0.0 };
        (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = std::sin (half);
        return q;
    }
}
