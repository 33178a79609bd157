#include "logic/config/XmlCheck.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace XmlCheck
{
namespace
{
    bool isHexDigit (char c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    /*  Processing instructions as XmlDocument skips them. Inside an element it
        skips white space, comments and instructions to see whether text follows;
        when text does, it goes back to keep the white space with the text, and the
        text reading stops at once at the instruction's "<?": the same step again,
        for ever. So every "<?" is followed through what XmlDocument would skip
        after it, and must lead to markup or the end. Each unit's end is the first
        "?>" or "-->" after its start, as XmlDocument finds it; the ends are looked
        up in sorted lists and every point reached is remembered, so that a text
        full of instructions costs no more than a plain one.
    */
    class InstructionCheck
    {
    public:
        explicit InstructionCheck (std::string_view t) : text (t)
        {
            for (size_t i = 0; i + 1 < text.size(); ++i)
            {
                if (text[i] == '?' && text[i + 1] == '>')
                    instructionEnds.push_back (i);
                else if (text[i] == '-' && text.compare (i, 3, "-->") == 0)
                    commentEnds.push_back (i);
            }
        }

        /** False when the instruction starting at this "<?" hangs the parser. */
        bool isSafe (size_t start)
        {
            const auto end = firstAtOrAfter (instructionEnds, start + 2);
            return end == std::string_view::npos || leadsToMarkup (end + 2);
        }

    private:
        static size_t firstAtOrAfter (const std::vector<size_t>& ends, size_t position)
        {
            const auto found = std::lower_bound (ends.begin(), ends.end(), position);
            return found == ends.end() ? std::string_view::npos : *found;
        }

        // XmlDocument's white space: the text's characters as JUCE decodes them.
        size_t skipWhiteSpace (size_t position) const
        {
            auto p = juce::CharPointer_UTF8 (text.data() + position);
            p.incrementToEndOfWhitespace();
            return (size_t) (p.getAddress() - text.data());
        }

        bool leadsToMarkup (size_t position)
        {
            std::vector<size_t> visited;
            bool result = true;

            for (;;)
            {
                if (const auto known = outcome.find (position); known != outcome.end())
                {
                    result = known->second;
                    break;
                }

                visited.push_back (position);
                const auto next = skipWhiteSpace (position);
                size_t end = std::string_view::npos;

                if (text.compare (next, 4, "<!--") == 0)
                {
                    if ((end = firstAtOrAfter (commentEnds, next + 4)) != std::string_view::npos)
                        end += 3;
                }
                else if (text.compare (next, 2, "<?") == 0)
                {
                    if ((end = firstAtOrAfter (instructionEnds, next + 2)) != std::string_view::npos)
                        end += 2;
                }
                else
                {
                    // Markup or the end of the text: XmlDocument moves on.
                    result = next >= text.size() || text[next] == '<';
                    break;
                }

                // An unclosed comment or instruction ends the parse.
                if (end == std::string_view::npos)
                    break;

                position = end;
            }

            for (auto p : visited)
                outcome[p] = result;

            return result;
        }

        std::string_view text;
        std::vector<size_t> instructionEnds, commentEnds;
        std::unordered_map<size_t, bool> outcome;
    };

    // XmlDocument reads a DOCTYPE's entity declarations by comparing words
    // caselessly as JUCE compares characters; any "<!" that could be one counts.
    bool startsEntityDeclaration (std::string_view text, size_t position)
    {
        return juce::CharPointer_UTF8 (text.data() + position + 2)
                   .compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("entity"), 6) == 0;
    }
}

bool isUtf8 (const void* data, size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);

    for (size_t i = 0; i < size;)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        std::uint32_t codePoint = 0, smallest = 0;

        if (lead >= 0xc2 && lead <= 0xdf)       { extra = 1; codePoint = lead & 0x1fu; smallest = 0x80; }
        else if (lead >= 0xe0 && lead <= 0xef)  { extra = 2; codePoint = lead & 0x0fu; smallest = 0x800; }
        else if (lead >= 0xf0 && lead <= 0xf4)  { extra = 3; codePoint = lead & 0x07u; smallest = 0x10000; }
        else                                    return false;

        if (size - i <= extra)
            return false;

        for (size_t k = 1; k <= extra; ++k)
        {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
        }

        // Surrogates pass: JUCE itself makes them of a UTF-16 file's pairs, and
        // steps over them as over any character.
        if (codePoint < smallest || codePoint > 0x10ffff)
            return false;

        i += extra + 1;
    }

    return true;
}

juce::String problemIn (const juce::String& text)
{
    // The bytes as they are, up to the zero that ends them (getNumBytesAsUTF8
    // decodes them, and stops early at a stray byte that decodes as zero).
    const std::string_view t (text.toRawUTF8());

    if (t.size() > maxBytes)
        return "longer than " + juce::String ((juce::int64) maxBytes) + " bytes";

    if (! isUtf8 (t.data(), t.size()))
        return "not UTF-8";

    std::optional<InstructionCheck> instructions;
    int openings = 0;

    for (size_t i = 0; i < t.size(); ++i)
    {
        if (t[i] == '&')
        {
            if (t.compare (i + 1, 1, "<") == 0)
                return "an entity that starts with \"<\"";

            if (t.compare (i + 1, 2, "#x") == 0 || t.compare (i + 1, 2, "#X") == 0)
            {
                auto end = i + 3;

                while (end < t.size() && isHexDigit (t[end]))
                    ++end;

                if (end == t.size() || t[end] != ';')
                    return "a hexadecimal character reference without its \";\"";
            }
        }
        else if (t[i] == '<')
        {
            const auto next = i + 1 < t.size() ? t[i + 1] : '\0';

            if (next == '!')
            {
                if (startsEntityDeclaration (t, i))
                    return "an entity declaration";
            }
            else if (next == '?')
            {
                if (! instructions.has_value())
                    instructions.emplace (t);

                if (! instructions->isSafe (i))
                    return "a processing instruction followed by text";
            }
        }
        // Every level of the parser's recursion starts at a ">" it takes as the end
        // of a start tag, never at the one of "/>"; counting them all, in text and
        // attributes too, bounds the depth whatever the markup around them.
        else if (t[i] == '>' && (i == 0 || t[i - 1] != '/') && ++openings > maxOpenings)
        {
            return "more than " + juce::String (maxOpenings) + " tags that can open an element";
        }
    }

    return {};
}

FileText readFileText (const void* data, size_t size)
{
    // XmlDocument reads a file's bytes in place when there are more than two.
    if (size <= 2)
        return {};

    if (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data) || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data))
    {
        if (size > maxBytes)
            return { {}, "longer than " + juce::String ((juce::int64) maxBytes) + " bytes" };

        // Converted as XmlDocument converts it, zero byte behind included.
        juce::MemoryOutputStream bytes;
        bytes.write (data, size);
        bytes.writeByte (0);
        auto text = bytes.toString();
        auto problem = problemIn (text);
        return { std::move (text), std::move (problem) };
    }

    auto* start = static_cast<const char*> (data);
    const auto* end = start + size;

    if (juce::CharPointer_UTF8::isByteOrderMark (start))
        start += 3;

    end = std::find (start, end, '\0');
    const auto length = (size_t) (end - start);

    if (length > maxBytes)
        return { {}, "longer than " + juce::String ((juce::int64) maxBytes) + " bytes" };

    if (! isUtf8 (start, length))
        return { {}, "not UTF-8" };

    auto text = juce::String::fromUTF8 (start, (int) length);
    auto problem = problemIn (text);
    return { std::move (text), std::move (problem) };
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::StringRef requiredTag)
{
    if (problemIn (text).isNotEmpty())
        return {};

    // A document made from text has no input source, so no external entity is read.
    juce::XmlDocument document (text);
    return requiredTag.isEmpty() ? document.getDocumentElement()
                                 : document.getDocumentElementIfTagMatches (requiredTag);
}

std::unique_ptr<juce::XmlElement> parseFileBytes (const void* data, size_t size, juce::StringRef requiredTag)
{
    const auto file = readFileText (data, size);

    if (file.problem.isNotEmpty())
        return {};

    juce::XmlDocument document (file.text);
    return requiredTag.isEmpty() ? document.getDocumentElement()
                                 : document.getDocumentElementIfTagMatches (requiredTag);
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::StringRef requiredTag)
{
    // Too large to be ours: not even read.
    if (file.getSize() > (juce::int64) maxBytes + 3)
        return {};

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return {};

    return parseFileBytes (bytes.getData(), bytes.getSize(), requiredTag);
}
}
