#include "logic/orientation/InputKey.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace
{
    const char* const componentNames[] = { "qW", "qX", "qY", "qZ" };
}

Quaternion InputKey::apply (const double (&numbers)[4]) const noexcept
{
    double wxyz[4] {};

    for (size_t k = 0; k < 4; ++k)
        wxyz[component[k]] = sign[k] * numbers[k];

    return { wxyz[0], wxyz[1], wxyz[2], wxyz[3] };
}

std::vector<InputKey::Field> InputKey::readFields (const juce::String& text)
{
    // Up to the zero that ends them: getNumBytesAsUTF8 decodes the bytes, and
    // stops early at a stray byte that decodes as zero.
    const std::string_view bytes (text.toRawUTF8());
    std::vector<Field> fields;

    if (bytes.empty())
        return fields;

    bool names[4] {};
    bool negative = false;
    bool quoted = false;

    auto endField = [&]
    {
        // The test order decides for a field naming several: "XW" is w.
        Field field;
        field.negative = negative;

        for (int c = 3; c >= 0; --c)
            if (names[c])
                field.component = c;

        fields.push_back (field);
        std::fill (std::begin (names), std::end (names), false);
        negative = false;
    };

    // ',', '"', '-' and the capitals are ASCII, and a byte below 0x80 is always
    // the character itself in UTF-8.
    for (const auto c : bytes)
    {
        if (c == ',' && ! quoted)
            endField();
        else if (c == '"')
            quoted = ! quoted;
        else if (c == '-')
            negative = true;
        else if (c >= 'W' && c <= 'Z')
            names[c - 'W'] = true;
    }

    endField();
    return fields;
}

ParsedInputKey InputKey::parse (const juce::String& text)
{
    const auto fields = readFields (text);

    if (fields.size() != 4)
        return { std::nullopt, "it needs four fields separated by commas, not " + juce::String ((int) fields.size()) };

    InputKey key;
    bool named[4] {};

    for (size_t k = 0; k < 4; ++k)
    {
        const auto c = fields[k].component;

        if (c < 0)
            return { std::nullopt, "field " + juce::String ((int) k + 1) + " names none of qW, qX, qY, qZ" };

        if (named[c])
            return { std::nullopt, juce::String (componentNames[c]) + " is named twice: each of qW, qX, qY, qZ once" };

        named[c] = true;
        key.component[k] = (std::int8_t) c;
        key.sign[k] = fields[k].negative ? -1 : 1;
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
