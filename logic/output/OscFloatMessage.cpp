#include "logic/output/OscFloatMessage.h"

#include <cstring>

namespace
{
// An OSC string: its bytes, a terminating zero and zeros up to a multiple of four.
void appendPaddedString (std::vector<char>& out, const char* text, size_t length)
{
    out.insert (out.end(), text, text + length);
    out.insert (out.end(), 4 - (length & 3), '\0');
}
}

OscFloatMessage::OscFloatMessage (const juce::OSCAddressPattern& address, int numberOfFloats)
    : numFloats (numberOfFloats)
{
    // The pattern's text, as the library writes it (a trailing "/" already removed).
    const auto text = address.toString().toStdString();
    appendPaddedString (header, text.data(), text.size());

    const auto typeTags = "," + std::string ((size_t) numFloats, 'f');
    appendPaddedString (header, typeTags.data(), typeTags.size());
}

void OscFloatMessage::write (const float* values, char* dest) const noexcept
{
    std::memcpy (dest, header.data(), header.size());
    auto* out = reinterpret_cast<juce::uint8*> (dest + header.size());

    for (int i = 0; i < numFloats; ++i)
    {
        juce::uint32 bits;
        std::memcpy (&bits, values + i, sizeof (bits));

        *out++ = (juce::uint8) (bits >> 24);
        *out++ = (juce::uint8) (bits >> 16);
        *out++ = (juce::uint8) (bits >> 8);
        *out++ = (juce::uint8) bits;
    }
}
