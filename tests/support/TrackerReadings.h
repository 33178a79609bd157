#pragma once

#include "logic/orientation/InputKey.h"
#include "logic/orientation/Orientation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

/** What the tests of the tracker's readers compare: keys, samples and their angles,
    and texts shown with their invisible characters. */
namespace TrackerReadings
{
inline InputKey keyOf (const char* text)
{
    const auto parsed = InputKey::parse (text);
    EXPECT_TRUE (parsed.key.has_value()) << text << ": " << parsed.problem;
    return parsed.key.value_or (InputKey());
}

// Four numbers as the serial input reads them: each as a float, widened.
inline Quaternion q (float w, float x, float y, float z)
{
    return { w, x, y, z };
}

inline bool same (const Quaternion& a, const Quaternion& b)
{
    return a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z;
}

inline ::testing::AssertionResult readsAs (Quaternion sample, float yaw, float pitch, float roll)
{
    if (! Orientation::normalise (sample))
        return ::testing::AssertionFailure() << "no direction";

    const auto angles = Orientation::toEulerAngles (sample);

    if (std::abs (angles.yaw - yaw) < 1e-3f && std::abs (angles.pitch - pitch) < 1e-3f
        && std::abs (angles.roll - roll) < 1e-3f)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "reads yaw " << angles.yaw << ", pitch " << angles.pitch
                                         << ", roll " << angles.roll;
}

inline std::string describe (const std::string& text)
{
    std::string shown;

    for (const auto c : text)
        shown += (c == '\0') ? std::string ("\\0") : (c == '\t') ? std::string ("\\t") : std::string (1, c);

    return "\"" + shown + "\"";
}
} // namespace TrackerReadings
