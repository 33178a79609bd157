#pragma once

#include "engine/tracking/TrackingEngine.h"
#include "OscTestPeer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace EngineTestSupport
{
inline Quaternion aboutAxis (double degrees, int axis)
{
    const auto half = degrees * juce::MathConstants<double>::pi / 360.0;
    Quaternion q { std::cos (half), 0.0, 0.0, 0.0 };
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = std::sin (half);
    return q;
}

/** An output aimed at host:port with every message off; a test switches on what it needs. */
inline OutputSettings outputTo (const juce::String& host, int port)
{
    OutputSettings s;
    s.host = host;
    s.port = port;
    return s;
}

/** All five messages on, every range 0 to 1, the default quaternion format (w, x, -y, z). */
inline void enableAllOutputs (OutputSettings& s)
{
    s.quatEnabled = true;
    s.quatAddress = "/quat";
    s.quatOrder = { 0, 1, 2, 3 };
    s.quatSigns = { 1, 1, -1, 1 };
    s.roll = { true, "/roll", 0.0f, 1.0f };
    s.pitch = { true, "/pitch", 0.0f, 1.0f };
    s.yaw = { true, "/yaw", 0.0f, 1.0f };
    s.combinedEnabled = true;
    s.combinedAddress = "/rpy";
    s.combinedOrder = "rpy";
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
