#include "config/EngineSettings.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace
{
    using fuzz::check;

    bool isCSpace (char c)
    {
        return c == ' ' || (c >= '\t' && c <= '\r');
    }

    // atoi's reading, on the text's UTF-8 bytes (C locale white space, one sign,
    // decimal digits), with values beyond int clamped to its ends.
    int integerByTheRules (const std::string& text)
    {
        std::size_t i = 0;

        while (i < text.size() && isCSpace (text[i]))
            ++i;

        bool negative = false;

        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';

        constexpr long long beyondInt = (long long) INT_MAX + 2;
        long long magnitude = 0;

        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            magnitude = std::min (beyondInt, magnitude * 10 + (text[i] - '0'));

        const auto value = negative ? -magnitude : magnitude;
        return (int) std::clamp (value, (long long) INT_MIN, (long long) INT_MAX);
    }
}

// A range bound or a port as typed into a field, or read from the settings or
// presets file.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = fuzz::textFrom (data, size);

    const auto number = EngineSettings::readNumber (text);
    const auto expected = text.getFloatValue();
    check (number == expected || (std::isnan (number) && std::isnan (expected)),
           "a range bound reads as juce::String::getFloatValue reads it");

    check (EngineSettings::readInteger (text) == integerByTheRules (text.toStdString()),
           "a port reads as atoi reads it, clamped to the int range");

    return 0;
}
