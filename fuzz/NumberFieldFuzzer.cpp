#include "logic/config/EngineSettings.h"
#include "logic/config/XmlCheck.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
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

    /*  The C library's strtod (this process keeps the "C" locale) on the bytes after
        the white space JUCE's String skips: the number a text begins with, rounded
        correctly. strtod also reads hexadecimal ("0x1p3"), which a field never
        means: such a text reads as its "0".
    */
    float numberByTheRules (const juce::String& text)
    {
        const auto whiteSpace = (std::size_t) (text.getCharPointer().findEndOfWhitespace().getAddress() - text.toRawUTF8());
        std::string bytes (text.toRawUTF8() + whiteSpace);
        const std::size_t i = bytes[0] == '-' || bytes[0] == '+' ? 1 : 0;

        if (bytes.size() > i + 1 && bytes[i] == '0' && (bytes[i + 1] == 'x' || bytes[i + 1] == 'X'))
            bytes.resize (i + 1);

        return (float) std::strtod (bytes.c_str(), nullptr);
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
               "a range bound reads bit for bit as the C library reads its number");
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
