#pragma once

#include "logic/orientation/InputKey.h"

#include <optional>
#include <string_view>

/**
    The serial tracker's text lines and the numbers in them. Pure functions of their
    arguments, so any thread may call them (the serial reader's thread, a fuzzer).
*/
namespace TrackerParser
{
    /** One serial text line (without its line end) as a sample.

        The text ends at its first zero byte. Fields are separated by commas or
        semicolons, or, in a line with neither, by runs of spaces and tabs; blanks
        around a field are ignored. Each field must be one whole number (see
        readStrictDecimal), read as a float as the tracker printed it. Four fields are
        a quaternion in the order the key gives; three are yaw, pitch and roll in
        degrees, in the program's own convention (Orientation::fromEulerAngles). Any
        other count, an empty field or a field that is not a number gives nothing.
        (The formats are a table in SerialLineParser.cpp, one line each.)
        Four comma-separated numbers with the default key give exactly the sample
        the first release read from them.
    */
    std::optional<Quaternion> parseSerialLine (std::string_view line, const InputKey& key);

    /** A field that is exactly one decimal number: an optional sign, digits with an
        optional "." and fraction (at least one digit in all), and an optional
        exponent of at most four significant digits; no blanks, no "inf" or "nan".
        Its value is what juce::String::getDoubleValue reads from it. Nothing for
        any other text (unlike EngineSettings::readLeadingNumber, which reads what
        a text begins with and 0 from no number at all).
    */
    std::optional<double> readStrictDecimal (std::string_view field);
}
