#include "logic/config/EngineSettings.h"
#include "logic/config/XmlCheck.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <string>

namespace
{
    using fuzz::check;

    struct Layout
    {
        bool valid = false;
        int order[4] {};
        int signs[4] {};
    };

    // The documented rule, worked out on a key's characters, for keys without a
    // double quote: four pieces at the commas, each naming the first of W, X, Y, Z
    // it contains, negative when it holds a minus.
    Layout layoutByTheRules (const std::u32string& text)
    {
        Layout layout;
        std::size_t start = 0;

        for (int k = 0; k < 4; ++k)
        {
            const auto end = k < 3 ? text.find (U',', start) : text.size();

            if (end == std::u32string::npos)
                return layout;

            const auto piece = text.substr (start, end - start);

            if (k == 3 && piece.find (U',') != std::u32string::npos)
                return layout;

            if (piece.find_first_of (U"WXYZ") == std::u32string::npos)
                return layout;

            int component = 0;

            while (piece.find (U"WXYZ"[component]) == std::u32string::npos)
                ++component;

            layout.order[k] = component;
            layout.signs[k] = piece.find (U'-') != std::u32string::npos ? -1 : 1;
            start = end + 1;
        }

        layout.valid = true;
        return layout;
    }

    // The characters as JUCE decodes them.
    std::u32string charactersOf (const juce::String& key)
    {
        std::u32string text;

        for (auto p = key.getCharPointer(); ! p.isEmpty();)
            text.push_back ((char32_t) p.getAndAdvance());

        return text;
    }

    // Each byte up to the first zero as a character of its own: commas, minus
    // signs and capitals are the bytes they are, whatever surrounds them.
    std::u32string bytesOf (const std::uint8_t* data, std::size_t size)
    {
        std::u32string text;

        for (std::size_t i = 0; i < size && data[i] != 0; ++i)
            text.push_back (data[i]);

        return text;
    }

    void checkParse (const juce::String& key, const std::u32string& ruleText)
    {
        // Previous contents of another shape, so that a half-written layout shows.
        juce::Array<int> order { 7, -3 }, signs { 5 };
        const auto oldOrder = order;
        const auto oldSigns = signs;

        const bool parsed = EngineSettings::parseQuatsKey (key, order, signs);

        if (parsed)
        {
            check (order.size() == 4 && signs.size() == 4, "a parsed key gives four components and four signs");

            for (int k = 0; k < 4; ++k)
            {
                check (order[k] >= 0 && order[k] <= 3, "each component is w, x, y or z");
                check (signs[k] == 1 || signs[k] == -1, "each sign is +1 or -1");
            }
        }
        else
        {
            check (order == oldOrder && signs == oldSigns, "a key that does not parse changes nothing");
        }

        // The input key reads by the same rule, and asks each component once more.
        const auto input = InputKey::parse (key);
        check (! input.key.has_value() || parsed, "an input key that parses is an output key that parses");

        if (ruleText.find (U'"') == std::u32string::npos)
        {
            const auto expected = layoutByTheRules (ruleText);
            check (parsed == expected.valid, "a key parses exactly when the rule says so");

            if (parsed)
                for (int k = 0; k < 4; ++k)
                    check (order[k] == expected.order[k] && signs[k] == expected.signs[k], "the layout the rule gives");
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // As typed, or read from a file: valid UTF-8, any other bytes one character
    // each. Keys are split on their bytes; for UTF-8 that is the same as on their
    // characters, but not for what JUCE takes as UTF-8 beyond it (an overlong
    // "\xc0\xac" decodes as a comma).
    const auto key = fuzz::textFrom (data, size);
    const auto* keyBytes = key.toRawUTF8();
    const auto keyLength = std::strlen (keyBytes);
    checkParse (key, XmlCheck::isUtf8 (keyBytes, keyLength) ? charactersOf (key)
                                                             : bytesOf (reinterpret_cast<const std::uint8_t*> (keyBytes), keyLength));

    // The bytes kept as they are, as juce::String keeps bytes that are not UTF-8
    // (from a settings file in JUCE's binary format, before such text was left out).
    const auto* chars = reinterpret_cast<const char*> (data);
    const juce::String raw (juce::CharPointer_UTF8 (chars), juce::CharPointer_UTF8 (chars + size));
    checkParse (raw, bytesOf (data, size));

    return 0;
}
