#include "logic/config/DisplayText.h"

#include <cmath>

namespace DisplayText
{
juce::String fixed (float value, int decimalPlaces)
{
    // The stream conversion behind juce::String rounds exact halves to even;
    // rounding first keeps the text the same as a hand-written one.
    const auto scale = std::pow (10.0, decimalPlaces);
    const auto rounded = std::round ((double) value * scale) / scale;
    return juce::String (rounded, decimalPlaces);
}

juce::String angle (float degrees)
{
    return fixed (degrees, 1) + juce::String::charToString ((juce::juce_wchar) 0x00b0);
}

juce::String value (float scaled)
{
    return fixed (scaled, 2);
}
} // namespace DisplayText
