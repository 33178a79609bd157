#pragma once

#include <juce_osc/juce_osc.h>

#include <vector>

/**
    An OSC message with a fixed address and a fixed number of float32 arguments. The
    address and type tags are encoded once; writing a message only appends the four
    bytes of each argument, so the output path neither allocates nor rebuilds patterns.
    The bytes are the standard OSC 1.0 encoding, exactly as juce::OSCSender writes them.
    Immutable after construction, so any thread may write from a shared instance.
*/
class OscFloatMessage
{
public:
    OscFloatMessage (const juce::OSCAddressPattern& address, int numFloats);

    /** The size in bytes of every message written. */
    size_t getSize() const noexcept    { return header.size() + 4 * (size_t) numFloats; }

    /** Writes the message with the given getNumFloats() values into dest, which must
        hold getSize() bytes. */
    void write (const float* values, char* dest) const noexcept;

    int getNumFloats() const noexcept  { return numFloats; }

private:
    std::vector<char> header;
    int numFloats;

    JUCE_LEAK_DETECTOR (OscFloatMessage)
};
