#include "config/EngineSettings.h"
#include "fuzz/FuzzSupport.h"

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

    // The documented rule, worked out on the key's characters as JUCE decodes
    // them, for keys without a double quote: four pieces at the commas, each
    // naming the first of W, X, Y, Z it contains, negative when it holds a minus.
    Layout layoutByTheRules (const juce::String& key)
    {
        std::u32string text;

        for (auto p = key.getCharPointer(); ! p.isEmpty();)
            text.push_back ((char32_t) p.getAndAdvance());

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
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto key = fuzz::textFrom (data, size);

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

    if (! key.containsChar ('"'))
    {
        const auto expected = layoutByTheRules (key);
        check (parsed == expected.valid, "a key parses exactly when the rule says so");

        if (parsed)
            for (int k = 0; k < 4; ++k)
                check (order[k] == expected.order[k] && signs[k] == expected.signs[k], "the layout the rule gives");
    }

    return 0;
}
