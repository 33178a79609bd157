#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    What juce::XmlDocument (JUCE 7.0.5) may safely be given. Its parser steps
    through UTF-8 without checking it and reads past the end of a text that is not
    UTF-8; reads past the end after "&#x" with no ";"; parses an entity "&<...;"
    again as markup; expands the entities a DOCTYPE declares with mixed-up indices;
    loops for ever on a processing instruction followed by text inside an element
    ("<a><?x?>b</a>"); and recurses once per element level. Every XML text the
    program reads from outside (the settings file, presets.xml, XML kept in a
    setting) is checked here before it is parsed, and a text that fails is treated
    as one that is not XML.

    Plain functions of their arguments: [any thread].
*/
namespace XmlCheck
{
    /** The most tags a text may hold that can open an element with children (each
        ">" that does not close "/>"): the parser recurses once per element that
        holds children, and an element is opened only at such a ">". The settings
        file has three, presets.xml a few.
    */
    inline constexpr int maxOpenings = 1000;

    /** The longest text taken, in bytes of UTF-8. */
    inline constexpr size_t maxBytes = 16 * 1024 * 1024;

    /** True when the bytes are UTF-8 as the standard defines it: no stray or missing
        continuation byte, no overlong form, no surrogate, nothing beyond U+10FFFF.
        A zero byte is taken as any other character.
    */
    bool isUtf8 (const void* data, size_t size);

    /** Why juce::XmlDocument must not parse this text, or "" when it may. Only what
        no well-formed document of ours contains is turned away: text that is not
        UTF-8, "&#x" not closed by ";", "&<", an entity declaration, a processing
        instruction followed by text, more than maxOpenings or maxBytes.
        A text that passes may still fail to parse.
    */
    juce::String problemIn (const juce::String& text);

    /** A file's bytes as juce::XmlDocument reads a file, and why they cannot be
        parsed ("" when they can).
    */
    struct FileText
    {
        juce::String text;
        juce::String problem;
    };

    /** The text juce::XmlDocument would parse from a file with these bytes: after a
        UTF-16 byte order mark the bytes are converted; any others are taken as UTF-8
        (after a UTF-8 byte order mark) up to the first zero byte, and must be UTF-8.
        Two bytes or fewer give no text.
    */
    FileText readFileText (const void* data, size_t size);

    /** Parses a text problemIn accepts; nullptr for any other text, for one that is
        not well-formed, or whose outer element is not requiredTag (when given). No
        external entity is ever read.
    */
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::StringRef requiredTag = {});

    /** The same for a file's bytes (see readFileText). */
    std::unique_ptr<juce::XmlElement> parseFileBytes (const void* data, size_t size, juce::StringRef requiredTag = {});

    /** The same for a file on disk; nullptr also when it cannot be read. */
    std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::StringRef requiredTag = {});
}
