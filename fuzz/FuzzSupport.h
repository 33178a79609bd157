#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

/** What the fuzz targets that use JUCE share. */
namespace fuzz
{
    /** A broken rule stops the run the way a sanitizer's report does, so libFuzzer
        keeps the input that broke it. */
    inline void check (bool condition, const char* what)
    {
        if (! condition)
        {
            std::fprintf (stderr, "broken: %s\n", what);
            std::abort();
        }
    }

    /** Text as the controls and the files hand it to the configuration code: valid
        UTF-8 is read as such; any other bytes as one character each, so every byte
        value still reaches the parser without breaking juce::String's own rules.
        Like any juce::String, the text ends at a zero character. */
    inline juce::String textFrom (const std::uint8_t* data, std::size_t size)
    {
        const auto* chars = reinterpret_cast<const char*> (data);

        if (size > 0 && juce::CharPointer_UTF8::isValidString (chars, (int) size))
            return juce::String::fromUTF8 (chars, (int) size);

        std::vector<juce::juce_wchar> wide (data, data + size);
        wide.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (wide.data()));
    }

    /** Cuts the input into pieces at a separator byte (at most maxPieces; the last
        one takes the rest), so one input can fill several fields. */
    inline std::vector<juce::String> textFields (const std::uint8_t* data, std::size_t size,
                                                 std::uint8_t separator, std::size_t maxPieces)
    {
        std::vector<juce::String> fields;
        std::size_t start = 0;

        for (std::size_t i = 0; i < size && fields.size() + 1 < maxPieces; ++i)
        {
            if (data[i] == separator)
            {
                fields.push_back (textFrom (data + start, i - start));
                start = i + 1;
            }
        }

        fields.push_back (textFrom (data + start, size - start));
        return fields;
    }
}
