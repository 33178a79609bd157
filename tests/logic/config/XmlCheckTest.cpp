// Texts juce::XmlDocument (JUCE 7.0.5) cannot be given. Each rule stands for a
// way that parser crashes, reads past the end of its buffer or hangs; most cases
// below are inputs that do so, the others show how far a rule reaches.

#include "logic/config/XmlCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace std::string_literals;

namespace
{
juce::File sourceFile (const char* path)
{
    return juce::File (VANTOREL_SOURCE_DIR).getChildFile (path);
}

XmlCheck::FileText readBytes (const std::string& bytes)
{
    return XmlCheck::readFileText (bytes.data(), bytes.size());
}

std::string utf16 (const juce::String& text, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";

    // Unit by unit, so that a surrogate pair stays whole.
    for (auto* units = text.toUTF16().getAddress(); *units != 0; ++units)
    {
        const auto unit = (unsigned) *units;
        const char high = (char) (unit >> 8), low = (char) (unit & 0xff);
        bytes += bigEndian ? std::string { high, low } : std::string { low, high };
    }

    return bytes;
}

std::string repeated (const std::string& text, int times)
{
    std::string result;

    for (int i = 0; i < times; ++i)
        result += text;

    return result;
}
} // namespace

TEST (XmlCheck, FilesTheParserCannotTakeAreTurnedAwayWithTheReason)
{
    struct Case
    {
        std::string bytes;
        const char* problem;
    };

    const Case cases[] = {
        // It steps through bytes as UTF-8 without checking them: past the end.
        { "<PROPERTIES>\xff", "not UTF-8" },
        { "<p name=\"caf\xe9\"/>", "not UTF-8" },                  // a Latin-1 letter
        { "<a>\x80</a>", "not UTF-8" },                           // a stray continuation byte
        { "<a>\xc3</a>", "not UTF-8" },                           // a missing one
        { "<a>\xc0\x80</a>", "not UTF-8" },                       // a zero in disguise
        { "<a>\xf4\x90\x80\x80</a>", "not UTF-8" },               // beyond U+10FFFF
        // It steps over the character after "&#x...", the end of the text too.
        { "<a>&#x", "a hexadecimal character reference without its \";\"" },
        { "<a b=\"&#x41\"/>", "a hexadecimal character reference without its \";\"" },
        { "<a>&#X4G;</a>", "a hexadecimal character reference without its \";\"" },
        // An undeclared entity's text is its name, parsed again as markup.
        { "<a>&<P>&#x;</a>", "an entity that starts with \"<\"" },
        // Declared entities are expanded with mixed-up indices.
        { "<!DOCTYPE a [<!ENTITY e \"<b/>\">]><a>&e;</a>", "an entity declaration" },
        { "<!DOCTYPE a [<!eNtItY e 'x'>]><a/>", "an entity declaration" },
        // A processing instruction followed by text inside an element: for ever.
        { "<a><?x?>b</a>", "a processing instruction followed by text" },
        { "<a>\n  <?x?>\n  b\n</a>", "a processing instruction followed by text" },
        { "<a><?x?><!-- c --><?y?> b</a>", "a processing instruction followed by text" },
        { "<?xml version=\"1.0\"?><a>t<?x?>&amp;</a>", "a processing instruction followed by text" },
        // One level of recursion per element: the stack runs out.
        { repeated ("<a>", 100000), "more than 1000 tags that can open an element" },
        { "<r>" + repeated ("<p></p>", 500) + "</r>", "more than 1000 tags that can open an element" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bytes.substr (0, 60));
        EXPECT_EQ (readBytes (c.bytes).problem, c.problem);
        EXPECT_EQ (XmlCheck::parseFileBytes (c.bytes.data(), c.bytes.size()), nullptr);

        // The same rules for XML kept as text, e.g. in a setting.
        const auto text = readBytes (c.bytes).text;

        if (text.isNotEmpty())
        {
            EXPECT_EQ (XmlCheck::problemIn (text), c.problem);
            EXPECT_EQ (XmlCheck::parse (text), nullptr);
        }
    }

    // A file read as UTF-16 is converted first; the rules apply to what it says.
    EXPECT_EQ (readBytes (utf16 ("<a><?x?>b</a>", false)).problem, "a processing instruction followed by text");
    EXPECT_EQ (readBytes (utf16 ("<a>&#x", true)).problem, "a hexadecimal character reference without its \";\"");

    // A text that is not UTF-8 inside a juce::String (JUCE keeps such bytes as given).
    for (auto* bytes : { "<a>\xe9</a>", "<a>\x80<?x?>b</a>" })   // JUCE decodes 0x80 as the end of the text
        EXPECT_EQ (XmlCheck::problemIn (juce::String::fromUTF8 (bytes, (int) std::strlen (bytes))), "not UTF-8") << bytes;
}

TEST (XmlCheck, WellFormedFilesParseAsBefore)
{
    struct Case
    {
        std::string bytes;
        const char* tag;
        juce::String firstText;   // the outer element's first text, or its "n" attribute
    };

    const juce::String smiley = juce::String::fromUTF8 ("caf\xc3\xa9 \xf0\x9f\x98\x80");
    const juce::String accents = juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x9c\x93");

    const Case cases[] = {
        { "<a>x</a>", "a", "x" },
        { "\xef\xbb\xbf<a>x</a>", "a", "x" },                                       // UTF-8 byte order mark
        { "<?xml version=\"1.0\"?>\r\n<a>\r\n<b/>x\r\n</a>\r\n", "a", "x\n" },    // Windows line ends
        { utf16 ("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a n=\"" + accents + "\"/>", false), "a", accents },
        { utf16 ("<a n=\"" + accents + "\"/>", true), "a", accents },
        { "<a n=\"caf\xc3\xa9 \xf0\x9f\x98\x80\"/>", "a", smiley },
        { "<a>&#x41;&#X42;&#67;&amp;&lt;</a>", "a", "ABC&<" },
        { "<a><?x?><b/>x</a>", "a", "x" },                                         // an instruction before markup
        { "<a><?x?>  <!-- c -->  <?y?><b/>x</a>", "a", "x" },
        { "<a><!-- c -->x</a>", "a", "x" },                                        // a comment before text
        { "<!DOCTYPE a><a>x</a>", "a", "x" },                                      // a DOCTYPE without entities
        { "<a n=\"Really?>\"/>", "a", "Really?>" },
        { "<r>" + repeated ("<p></p>", 499) + "</r>", "r", "" },
        { "<r>" + repeated ("<p n=\"a > b\"/>", 998) + "</r>", "r", "" },
        { "<r>" + repeated ("<p/>", 100000) + "</r>", "r", "" },                 // no element to recurse into
        { "<a>x</a>\0<?x?>b &#x"s, "a", "x" },                                     // nothing after a zero byte is read
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bytes.substr (0, 60));
        EXPECT_EQ (readBytes (c.bytes).problem, "");

        const auto root = XmlCheck::parseFileBytes (c.bytes.data(), c.bytes.size(), c.tag);
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->hasAttribute ("n") ? root->getStringAttribute ("n") : root->getAllSubText(), c.firstText);
    }

    // JUCE converts a UTF-16 file unit by unit: a character beyond U+FFFF becomes
    // two surrogates, which pass.
    EXPECT_EQ (readBytes (utf16 ("<a n=\"" + smiley + "\"/>", false)).problem, "");

    // Only the outer tag asked for.
    EXPECT_EQ (XmlCheck::parse ("<a>x</a>", "PROPERTIES"), nullptr);
    EXPECT_NE (XmlCheck::parse ("<a>x</a>"), nullptr);

    // Two bytes or fewer are no document, as for XmlDocument.
    EXPECT_EQ (XmlCheck::parseFileBytes ("<a", 2), nullptr);
}

TEST (XmlCheck, OurOwnFilesPass)
{
    const auto settings = XmlCheck::parseFile (sourceFile ("tests/engine/settings/fixtures/VantorelSettings-3.0.conf"), "PROPERTIES");
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getNumChildElements(), 22);

    const auto presets = XmlCheck::parseFile (sourceFile ("resources/Resources/presets.xml"));
    ASSERT_NE (presets, nullptr);
    EXPECT_GT (presets->getNumChildElements(), 3);

    EXPECT_EQ (XmlCheck::parseFile (sourceFile ("no-such-file.xml")), nullptr);
}
