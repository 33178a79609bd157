#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace TestSupport
{
    /** One OSC message the engine sent, as a test's receiver got it: OscSink reads it
        with the OSC library, OscTestPeer decodes the datagram by hand (so not with the
        library under test) and keeps its bytes and sender.
    */
    struct ReceivedMessage
    {
        juce::String address;
        std::vector<float> values;   // OscSink reads an argument that is not a float32 as NaN; OscTestPeer stops at it
        juce::String typeTags;       // without the leading ','
        juce::MemoryBlock bytes;     // OscTestPeer only
        int senderPort = 0;          // OscTestPeer only
    };
}
