#include "logic/output/OscFloatMessage.h"
#include "support/OscTestPeer.h"

#include <gtest/gtest.h>

#include <limits>

// The engine encodes its messages itself; they must be byte for byte what
// juce::OSCSender puts on the wire for the same message.
TEST (OscFloatMessage, BytesMatchJuceOscSender)
{
    OscTestPeer peer;
    juce::OSCSender reference;
    ASSERT_TRUE (reference.connect ("127.0.0.1", peer.getPort()));

    const float values[] = { 0.5f, -0.0f, std::numeric_limits<float>::denorm_min(), -3.0e38f };

    for (const auto* address : { "/", "/a", "/ab", "/abc", "/abcd", "/SceneRotator/quaternions", "/trailing/" })
    {
        for (const auto numFloats : { 1, 3, 4 })
        {
            SCOPED_TRACE (juce::String (address) + " with " + juce::String (numFloats));
            const juce::OSCAddressPattern pattern (address);

            juce::OSCMessage message (pattern);

            for (int i = 0; i < numFloats; ++i)
                message.addFloat32 (values[i]);

            ASSERT_TRUE (reference.send (message));
            const auto expected = peer.receive();
            ASSERT_TRUE (expected.has_value());

            const OscFloatMessage encoded (pattern, numFloats);
            juce::MemoryBlock bytes (encoded.getSize());
            encoded.write (values, static_cast<char*> (bytes.getData()));
            EXPECT_EQ (bytes, expected->bytes);
        }
    }
}
