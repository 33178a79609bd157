#pragma once

#include <juce_core/juce_core.h>

/** How the window writes the engine's numbers: fixed decimals, rounded half
    away from zero (so -7.25 reads -7.3, as a person rounds, not -7.2).
*/
namespace DisplayText
{
/** Any thread. value with exactly decimalPlaces decimals. */
juce::String fixed (float value, int decimalPlaces);

/** Any thread. An angle in degrees: one decimal and the degree sign. */
juce::String angle (float degrees);

/** Any thread. A scaled output value: two decimals, no unit. */
juce::String value (float scaled);
} // namespace DisplayText
