#include "logic/input/SerialLineParser.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace TrackerParser
{
namespace
{
    // More exponent digits than this name no value a tracker prints, and they
    // would overflow the exponent JUCE's number reading gathers in an int.
    constexpr size_t maxExponentDigits = 4;

    bool isBlank (char c) noexcept   { return c == ' ' || c == '\t'; }
    bool isDigit (char c) noexcept   { return c >= '0' && c <= '9'; }

    std::string_view trimBlanks (std::string_view s) noexcept
    {
        while (! s.empty() && isBlank (s.front()))
            s.remove_prefix (1);

        while (! s.empty() && isBlank (s.back()))
            s.remove_suffix (1);

        return s;
    }

    // A line format: how many numbers its lines hold, and the sample they make.
    struct LineFormat
    {
        size_t fields;
        Quaternion (*read) (const double* numbers, const InputKey& key) noexcept;
    };

    Quaternion quaternionLine (const double* numbers, const InputKey& key) noexcept
    {
        const double q[4] { numbers[0], numbers[1], numbers[2], numbers[3] };
        return key.apply (q);
    }

    Quaternion yawPitchRollLine (const double* numbers, const InputKey&) noexcept
    {
        return Orientation::fromEulerAngles (numbers[0], numbers[1], numbers[2]);
    }

    // The serial line formats, told apart by their number of fields. A new one is a
    // reader of this shape and one line here (with a count no other format has).
    constexpr LineFormat lineFormats[] =
    {
        { 4, quaternionLine },
        { 3, yawPitchRollLine },
    };

    constexpr size_t maxFields = []
    {
        size_t most = 0;

        for (const auto& format : lineFormats)
            most = std::max (most, format.fields);

        return most;
    }();
} // namespace

//==============================================================================
std::optional<double> readStrictDecimal (std::string_view field)
{
    const auto n = field.size();
    size_t i = 0;

    auto skipDigits = [&]
    {
        const auto start = i;

        while (i < n && isDigit (field[i]))
            ++i;

        return i - start;
    };

    if (i < n && (field[i] == '+' || field[i] == '-'))
        ++i;

    auto mantissaDigits = skipDigits();

    if (i < n && field[i] == '.')
    {
        ++i;
        mantissaDigits += skipDigits();
    }

    if (mantissaDigits == 0)
        return std::nullopt;

    if (i < n && (field[i] == 'e' || field[i] == 'E'))
    {
        ++i;

        if (i < n && (field[i] == '+' || field[i] == '-'))
            ++i;

        const auto exponentStart = i;

        while (i < n && field[i] == '0')
            ++i;

        if (skipDigits() > maxExponentDigits || i == exponentStart)
            return std::nullopt;
    }

    if (i != n)
        return std::nullopt;

    // JUCE's own reading, so that a number means what it always meant.
    const std::string text (field);
    auto chars = juce::CharPointer_UTF8 (text.c_str());
    return juce::CharacterFunctions::readDoubleValue (chars);
}

std::optional<Quaternion> parseSerialLine (std::string_view line, const InputKey& key)
{
    line = line.substr (0, line.find ('\0'));

    std::string_view fields[maxFields];
    size_t count = 0;

    auto add = [&] (std::string_view field)
    {
        if (count < maxFields)
            fields[count] = field;

        ++count;
    };

    if (line.find_first_of (",;") != std::string_view::npos)
    {
        for (size_t start = 0; count <= maxFields;)
        {
            const auto end = line.find_first_of (",;", start);
            add (trimBlanks (line.substr (start, end - start)));

            if (end == std::string_view::npos)
                break;

            start = end + 1;
        }
    }
    else
    {
        for (size_t pos = 0; count <= maxFields;)
        {
            while (pos < line.size() && isBlank (line[pos]))
                ++pos;

            if (pos == line.size())
                break;

            const auto start = pos;

            while (pos < line.size() && ! isBlank (line[pos]))
                ++pos;

            add (line.substr (start, pos - start));
        }
    }

    const auto* format = std::find_if (std::begin (lineFormats), std::end (lineFormats),
                                       [count] (const LineFormat& f) { return f.fields == count; });

    if (format == std::end (lineFormats))
        return std::nullopt;

    double numbers[maxFields] {};

    for (size_t i = 0; i < count; ++i)
    {
        const auto number = readStrictDecimal (fields[i]);

        if (! number.has_value())
            return std::nullopt;

        // Trackers print floats; the first release read every field as one.
        numbers[i] = (double) (float) *number;
    }

    return format->read (numbers, key);
}
} // namespace TrackerParser
