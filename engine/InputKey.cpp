#include "engine/InputKey.h"

namespace
{
    const char* const componentNames[] = { "qW", "qX", "qY", "qZ" };

    int componentOfField (const juce::String& field)
    {
        // The output key's rule: the test order decides for a field naming several.
        if (field.containsChar ('W'))  return 0;
        if (field.containsChar ('X'))  return 1;
        if (field.containsChar ('Y'))  return 2;
        if (field.containsChar ('Z'))  return 3;
        return -1;
    }
}

Quaternion InputKey::apply (const double (&numbers)[4]) const noexcept
{
    double wxyz[4] {};

    for (size_t k = 0; k < 4; ++k)
        wxyz[component[k]] = sign[k] * numbers[k];

    return { wxyz[0], wxyz[1], wxyz[2], wxyz[3] };
}

ParsedInputKey InputKey::parse (const juce::String& text)
{
    juce::StringArray fields;
    fields.addTokens (text, ",", "\"");

    if (fields.size() != 4)
        return { std::nullopt, "it needs four fields separated by commas, not " + juce::String (fields.size()) };

    InputKey key;
    bool named[4] {};

    for (int k = 0; k < 4; ++k)
    {
        const auto c = componentOfField (fields[k]);

        if (c < 0)
            return { std::nullopt, "field " + juce::String (k + 1) + " names none of qW, qX, qY, qZ" };

        if (named[c])
            return { std::nullopt, juce::String (componentNames[c]) + " is named twice: each of qW, qX, qY, qZ once" };

        named[c] = true;
        key.component[(size_t) k] = (std::int8_t) c;
        key.sign[(size_t) k] = fields[k].containsChar ('-') ? -1 : 1;
    }

    return { key, {} };
}

juce::String InputKey::toString() const
{
    juce::StringArray fields;

    for (size_t k = 0; k < 4; ++k)
        fields.add ((sign[k] < 0 ? "-" : "") + juce::String (componentNames[component[k]]));

    return fields.joinIntoString (", ");
}
