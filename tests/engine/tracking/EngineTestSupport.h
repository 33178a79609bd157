#pragma once

#include "engine/tracking/TrackingEngine.h"
#include "support/OscTestPeer.h"
#include "support/TestOutputs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace EngineTestSupport
{
/** An output aimed at host:port with every message off; a test switches on what it needs. */
inline OutputSettings outputTo (const juce::String& host, int port)
{
    OutputSettings s;
    s.host = host;
    s.port = port;
    return s;
}

/** Asserts that the next datagram is one float message at address carrying values. */
inline void expectNext (OscTestPeer& peer, const juce::String& address,
                        std::vector<float> values, float tolerance = 1e-5f)
{
    const auto m = peer.receive();
    ASSERT_TRUE (m.has_value()) << "nothing arrived, expected " << address;
    EXPECT_EQ (m->address, address);
    EXPECT_EQ (m->typeTags, juce::String::repeatedString ("f", (int) values.size()));
    ASSERT_EQ (m->values.size(), values.size()) << address;

    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (m->values[i], values[i], tolerance) << address << " argument " << i;
}
}
