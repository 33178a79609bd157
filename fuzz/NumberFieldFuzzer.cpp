#include "logic/config/EngineSettings.h"
#include "logic/config/XmlCheck.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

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

    bool isDigit (char c)
    {
        return c >= '0' && c <= '9';
    }

    /*  juce::String::getFloatValue, asked only what it reads without overflow. JUCE
        gathers an exponent's digits in an int (ten significant digits may overflow
        it), and gives a long integer part's extra digits as an exponent of three
        digits (a thousand and more do not fit). Such a text is given to it with
        its exponent cut to nine nines, or with an exponent "e0" added, which it
        reads with the value it means: infinity or zero.
    */
    float numberByTheRules (const juce::String& text)
    {
        const auto whiteSpace = (std::size_t) (text.getCharPointer().findEndOfWhitespace().getAddress() - text.toRawUTF8());
        std::string bytes (text.toRawUTF8() + whiteSpace);
        std::size_t i = bytes[0] == '-' || bytes[0] == '+' ? 1 : 0;
        int integerDigits = 0;
        bool digits = false;

        for (; i < bytes.size() && isDigit (bytes[i]); ++i, digits = true)
            if (integerDigits > 0 || bytes[i] != '0')
                ++integerDigits;

        if (i < bytes.size() && bytes[i] == '.')
            for (++i; i < bytes.size() && isDigit (bytes[i]); ++i)
                digits = true;

        if (digits && i < bytes.size() && (bytes[i] == 'e' || bytes[i] == 'E'))
        {
            auto start = i + 1;

            if (start < bytes.size() && (bytes[start] == '-' || bytes[start] == '+'))
                ++start;

            while (start < bytes.size() && bytes[start] == '0')
                ++start;

            auto end = start;

            while (end < bytes.size() && isDigit (bytes[end]))
                ++end;

            if (end - start > 9)
                bytes.replace (start, end - start, "999999999");
        }
        else if (digits && integerDigits >= 18 + 1000)
        {
            bytes.insert (i, "e0");
        }

        // fromUTF8 copies the bytes as they are; String (CharPointer_UTF8) would
        // count them by decoding, and write past what it counted after an
        // overlong zero ("\xc0\x80") such as textFrom lets through.
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size()).getFloatValue();
    }
}

// A range bound or a port as typed into a field, or read from the settings or
// presets file.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = fuzz::textFrom (data, size);

    const auto number = EngineSettings::readLeadingNumber (text);

    // The reference reads bytes; JUCE decodes an overlong form ("\xc0\xae" is a
    // point to it), which textFrom lets through but no field or file hands on.
    if (const std::string_view bytes (text.toRawUTF8()); XmlCheck::isUtf8 (bytes.data(), bytes.size()))
    {
        const auto expected = numberByTheRules (text);
        check (std::memcmp (&number, &expected, sizeof (float)) == 0 || (std::isnan (number) && std::isnan (expected)),
               "a range bound reads bit for bit as juce::String::getFloatValue reads it, or as it would without overflow");
    }

    // A range bound the engine is given is finite whatever the text; a text is
    // refused exactly when its number is not.
    const auto bound = EngineSettings::readRangeBound (text);
    const bool refused = EngineSettings::checkRangeBound (text) != EngineSettings::BoundProblem::none;
    check (std::isfinite (bound), "a range bound is finite");
    check (refused == ! std::isfinite (number), "refused exactly when the number is not finite");
    check (refused ? bound == 0.0f : std::memcmp (&bound, &number, sizeof (float)) == 0,
           "an accepted bound is its number, a refused one 0");

    check (EngineSettings::readInteger (text) == integerByTheRules (text.toStdString()),
           "a port reads as atoi reads it, clamped to the int range");

    return 0;
}
