#pragma once

#include <juce_core/juce_core.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

/*  Faults of JUCE 7.0.5 itself that the fuzz targets found and that the program
    cannot step around yet. A target skips the inputs that reach one, so that it
    goes on finding other faults instead of the same one over and over. Each test
    errs on the side of skipping. Undefined arithmetic inside JUCE is listed in
    the targets' UBSan suppressions (fuzz/ubsan/) instead.
*/
namespace fuzz::juceFaults
{
    /** juce::OSCAddressPattern splits the address with StringArray::addTokens, whose
        UTF-8 reading decodes a lone byte 0xAF as "/" and then steps back before the
        token it is in: the next token gets a negative length (a memcpy of nearly
        2^64 bytes) or the split never moves on. juce::OSCReceiver builds a pattern
        from every message it receives, so one datagram such as
        "/a/\xAF\0\0\0\0,\0\0\0" kills the program. Skipped: any byte 0xAF.
    */
    inline bool breaksOscAddress (const std::uint8_t* data, std::size_t size)
    {
        return std::memchr (data, 0xaf, size) != nullptr;
    }

    /** True when the bytes up to the first zero byte are not UTF-8 in the sense
        JUCE relies on: every lead byte followed by as many continuation bytes as
        it announces, and no continuation byte anywhere else. */
    inline bool isMalformedUtf8 (const std::uint8_t* data, std::size_t size)
    {
        for (std::size_t i = 0; i < size && data[i] != 0; ++i)
        {
            if (data[i] < 0x80)
                continue;

            if (data[i] < 0xc0)
                return true;

            const std::size_t extra = data[i] < 0xe0 ? 1 : (data[i] < 0xf0 ? 2 : 3);

            for (std::size_t k = 1; k <= extra; ++k)
                if (i + k >= size || (data[i + k] & 0xc0) != 0x80)
                    return true;

            i += extra;
        }

        return false;
    }

    /** JUCE steps through UTF-8 text without checking it: CharPointer_UTF8's ++
        skips as many bytes as a lead byte announces, whatever they are, and --
        goes back over any byte that looks like a continuation. juce::XmlDocument
        parses a file's bytes in place with these, so a stray byte such as a
        Latin-1 letter misreads the rest of the document, and one near the end
        makes it read past the end of its buffer ("<PROPERTIES>\xFF" does). The
        settings file and presets.xml are read this way. Skipped: any input that
        is malformed UTF-8, unless a UTF-16 byte order mark makes JUCE convert it
        first.
    */
    inline bool breaksXmlReading (const std::uint8_t* data, std::size_t size)
    {
        const bool utf16 = size >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff));
        return ! utf16 && isMalformedUtf8 (data, size);
    }

    /** The input as XmlDocument's parser walks it: a file that starts with a UTF-16
        byte order mark is converted first (its code units are given here, any
        beyond ASCII as a letter); any other file is parsed byte by byte. */
    inline std::string asXmlDocumentSeesIt (const std::uint8_t* data, std::size_t size)
    {
        std::string units;

        if (size >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff)))
        {
            const bool littleEndian = data[0] == 0xff;

            for (std::size_t i = 2; i + 1 < size; i += 2)
            {
                const auto unit = littleEndian ? (data[i] | (data[i + 1] << 8)) : ((data[i] << 8) | data[i + 1]);
                units.push_back (unit < 0x80 ? (char) unit : 'x');
            }
        }
        else
        {
            units.assign (reinterpret_cast<const char*> (data), size);
        }

        return units;
    }

    /** XmlDocument::readEntity steps over the character after a hexadecimal
        character reference ("&#x41;") even when that character is the zero that
        ends the text, and reads on past the end of its buffer: a file ending in
        "&#x" does. Skipped: "&#x" with hexadecimal digits followed by anything
        but ";".
    */
    inline bool breaksHexEntity (const std::uint8_t* data, std::size_t size)
    {
        const auto text = asXmlDocumentSeesIt (data, size);

        for (std::size_t i = 0; i + 3 <= text.size(); ++i)
        {
            if (text[i] != '&' || text[i + 1] != '#' || (text[i + 2] != 'x' && text[i + 2] != 'X'))
                continue;

            auto end = i + 3;

            while (end < text.size() && std::isxdigit ((unsigned char) text[end]))
                ++end;

            if (end == text.size() || text[end] != ';')
                return true;
        }

        return false;
    }

    /** XmlDocument parses the text of an entity that starts with "<" again as
        markup of its own, and an undeclared entity's text is its name: "&<P>&#x;"
        parses "<P>&#x", which meets the fault above. Entities declared in a
        DOCTYPE are expanded by code that mixes up its indices. Neither has a
        place in the settings file or presets.xml. Skipped: "&<" anywhere, and
        any entity declaration.
    */
    inline bool reparsesEntities (const std::uint8_t* data, std::size_t size)
    {
        auto text = asXmlDocumentSeesIt (data, size);

        for (auto& c : text)
            c = (char) std::tolower ((unsigned char) c);

        return text.find ("&<") != std::string::npos || text.find ("<!entity") != std::string::npos;
    }

    /** StringArray::addTokens has the same trouble: a stray continuation byte
        whose low bits spell a separator (0xAC for ",") ends a token before the
        token's own start, and the next token gets a negative length (a memcpy of
        nearly 2^64 bytes). EngineSettings::parseQuatsKey splits the key with it,
        so a key of "qW,\xAC qX, qY, qZ" from the settings file (whose binary form
        JUCE also reads and which holds any bytes) kills the program when the
        configuration is applied. Skipped: any text read from a file that is
        malformed UTF-8.
    */
    inline bool breaksTokenising (const juce::String& text)
    {
        const auto* bytes = text.toRawUTF8();
        return isMalformedUtf8 (reinterpret_cast<const std::uint8_t*> (bytes), std::strlen (bytes));
    }

    /** XmlElement::toString in its single-line form (no line-end text) still
        indents an element that follows a text: such an element's element
        children, its closing tag after them and a wrapped attribute line then
        write the missing line end, strlen (nullptr). juce::PropertiesFile reads a
        value stored as XML with exactly that call, and stores any value that
        parses as XML that way: a field typed as "<a>t<b><c/></b></a>" is saved,
        and every later start crashes on reading it. Skipped: any element after
        a text that has attributes or element children.
    */
    inline bool breaksSingleLineXml (const juce::XmlElement& element)
    {
        bool afterText = false;

        for (auto* child : element.getChildIterator())
        {
            if (child->isTextElement())
            {
                afterText = true;
                continue;
            }

            if (afterText && (child->getNumAttributes() > 0 || child->getFirstChildElement() != nullptr))
                return true;

            if (breaksSingleLineXml (*child))
                return true;

            afterText = false;
        }

        return false;
    }

    /** juce::XmlDocument loops for ever on a processing instruction inside an
        element followed by text, as in "<a><?x?>b</a>": readChildElements skips
        the instruction as white space, sees text, and goes back to before the
        instruction to keep the white space with the text. Both the settings file
        and presets.xml are read with it. Skipped: any "?>" followed, after white
        space, comments and further instructions, by anything but "<" or the end.
    */
    inline bool hangsXmlDocument (const std::uint8_t* data, std::size_t size)
    {
        const auto units = asXmlDocumentSeesIt (data, size);
        const auto* begin = units.data();
        const auto* end = begin + units.size();

        auto startsWith = [end] (const char* p, const char* text)
        {
            const auto length = std::strlen (text);
            return (std::size_t) (end - p) >= length && std::memcmp (p, text, length) == 0;
        };

        auto skipPast = [end] (const char* p, const char* text) -> const char*
        {
            const auto length = std::strlen (text);

            for (; (std::size_t) (end - p) >= length; ++p)
                if (std::memcmp (p, text, length) == 0)
                    return p + length;

            return end;
        };

        for (const auto* p = begin; p != end; ++p)
        {
            if (! startsWith (p, "?>"))
                continue;

            auto q = p + 2;

            for (;;)
            {
                while (q != end && (*q == ' ' || (*q >= '\t' && *q <= '\r')))
                    ++q;

                if (startsWith (q, "<!--"))
                    q = skipPast (q + 4, "-->");
                else if (startsWith (q, "<?"))
                    q = skipPast (q + 2, "?>");
                else
                    break;
            }

            if (q != end && *q != '<' && *q != '\0')
                return true;
        }

        return false;
    }

    /** Any of the faults of juce::XmlDocument above, for a file's bytes. */
    inline bool breaksXmlDocument (const std::uint8_t* data, std::size_t size)
    {
        return breaksXmlReading (data, size) || breaksHexEntity (data, size)
            || reparsesEntities (data, size) || hangsXmlDocument (data, size);
    }
}
