#pragma once

#include "engine/bridge/Bridge.h"
#include "OscTestPeer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace BridgeTestSupport
{
inline Quaternion aboutAxis (double degrees, int axis)
{
    const auto half = degrees * juce::MathConstants<double>::pi / 360.0;
    Quaternion q { std::cos (half), 0.0, 0.0, 0.0 };
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = std::sin (half);
    return q;
}

/** All five messages on, every range 0 to 1, the default quaternion format (w, x, -y, z). */
inline void enableAllOutputs (Bridge& bridge)
{
    bridge.setQuaternionOutput (true, "/quat", { 0, 1, 2, 3 }, { 1, 1, -1, 1 });
    bridge.setRollOutput (true, "/roll", 0.0f, 1.0f);
    bridge.setPitchOutput (true, "/pitch", 0.0f, 1.0f);
    bridge.setYawOutput (true, "/yaw", 0.0f, 1.0f);
    bridge.setRpyOutput (true, "/rpy", "rpy");
}

/** Asserts that the next datagram is one float message at address carrying values. */
inline void expectNext (OscTestPeer& peer, const juce::String& address,
                        std::vector<float> values, float tolerance = 1e-5f)
{
    const auto m = peer.receive();
    ASSERT_TRUE (m.has_value()) << "nothing arrived, expected " << address;
    EXPECT_EQ (m->address, address);
    EXPECT_EQ (m->typeTags, juce::String::repeatedString ("f", (int) values.size()));
    ASSERT_EQ (m->floats.size(), values.size()) << address;

    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (m->floats[i], values[i], tolerance) << address << " argument " << i;
}
}
