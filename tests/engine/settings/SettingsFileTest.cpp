// The settings file's bytes: read and written by the program itself, the same
// bytes juce::PropertiesFile wrote for every ordinary value, and none of the
// faults its reading and writing met inside JUCE 7.0.5.

#include "engine/settings/SettingsFile.h"
#include "logic/config/SettingsStore.h"
#include "logic/config/XmlCheck.h"
#include "support/FreshFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

using namespace std::string_literals;

namespace
{
const char* const receiversText =
    "<RECEIVERS><RECEIVER enabled=\"1\" preset=\"3\" host=\"127.0.0.1\" port=\"9000\"/></RECEIVERS>";

juce::File releasedFile()
{
    return juce::File (VANTOREL_SOURCE_DIR).getChildFile ("tests/engine/settings/fixtures/VantorelSettings-3.0.conf");
}

juce::StringPairArray pairsOf (std::initializer_list<std::pair<const char*, juce::String>> list)
{
    juce::StringPairArray pairs (false);

    for (const auto& [key, value] : list)
        pairs.set (key, value);

    return pairs;
}

juce::StringPairArray read (const std::string& bytes)
{
    return SettingsStore::readFileBytes (bytes.data(), bytes.size());
}

juce::StringPairArray read (const juce::String& text)
{
    return SettingsStore::readFileBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** Keys and values in order, and nothing else. */
void expectSamePairs (const juce::StringPairArray& actual, const juce::StringPairArray& expected)
{
    EXPECT_EQ (actual.getAllKeys(), expected.getAllKeys());
    ASSERT_EQ (actual.size(), expected.size());

    for (int i = 0; i < expected.size(); ++i)
        EXPECT_TRUE (actual.getAllValues()[i].toRawUTF8() == std::string (expected.getAllValues()[i].toRawUTF8()))
            << expected.getAllKeys()[i] << ": " << actual.getAllValues()[i] << " is not " << expected.getAllValues()[i];
}

/** A settings file as the first release wrote it, with one VALUE element given as
    its XML text.
*/
std::string fileWithElement (const std::string& valueElement)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n"
           "  <VALUE name=\"ipAddress\" val=\"10.0.0.1\"/>\r\n  "
           + valueElement
           + "\r\n  <VALUE name=\"loadSettingsFile\" val=\"1\"/>\r\n</PROPERTIES>\r\n";
}

struct TempFolder
{
    TempFolder()   { EXPECT_TRUE (folder.isDirectory()); }
    ~TempFolder()  { folder.deleteRecursively(); }

    const juce::File folder = TestSupport::createFreshFolder ("vantorel-settings-file");
};
} // namespace

TEST (SettingsFileBytes, TheReleasedFileReadsAndIsWrittenByteForByte)
{
    const auto pairs = SettingsStore::readFile (releasedFile());

    ASSERT_EQ (pairs.size(), 22);
    EXPECT_EQ (pairs.getAllKeys()[0], "portListCB");
    EXPECT_EQ (pairs["pitchOscMax"], "<b>&\"x\"");
    EXPECT_EQ (pairs["yawOscMax"], " 1 ");
    EXPECT_EQ (pairs.getAllKeys()[21], "loadSettingsFile");

    juce::MemoryBlock released;
    ASSERT_TRUE (releasedFile().loadFileAsData (released));
    EXPECT_EQ (SettingsStore::fileText (pairs), released.toString());

    TempFolder temp;
    const auto written = temp.folder.getChildFile (SettingsStore::fileName);
    ASSERT_TRUE (SettingsStore::writeFile (written, pairs));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (written.loadFileAsData (bytes));
    EXPECT_EQ (bytes, released);
}

TEST (SettingsFileBytes, EveryValueIsKeptEscapedInItsAttributeAndReadsBackExactly)
{
    // Among them texts that parse as XML, which juce::PropertiesFile kept as
    // elements (and then could not always read back), and texts that break
    // JUCE's XML parser.
    const juce::String values[] = {
        receiversText,
        "<a>t<b><c/></b></a>",
        "<b/>",
        "<a><?x?>b</a>",
        "&#x",
        "&<P>&#x;",
        "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>",
        "]]> --> ?>",
        "&amp; is not &",
        "tab\there, line\r\nend, \rreturn",
        "  spaces  ",
        "",
        "quote \" and apostrophe '",
        juce::String::fromUTF8 ("caf\xc3\xa9 \xf0\x9f\x98\x80 \xe4\xb8\xad"),
        juce::String::charToString ((juce::juce_wchar) 0xd800),   // a surrogate, as JUCE makes of a UTF-16 file
    };

    for (const auto& value : values)
    {
        SCOPED_TRACE (value);
        const auto pairs = pairsOf ({ { "receivers", value }, { "quatsKey", "qW, qX, qY, qZ" }, { "loadSettingsFile", "1" } });
        const auto text = SettingsStore::fileText (pairs);

        EXPECT_EQ (XmlCheck::problemIn (text), "");
        const auto root = XmlCheck::parse (text, "PROPERTIES");
        ASSERT_NE (root, nullptr);

        for (auto* element : root->getChildIterator())
            EXPECT_EQ (element->getFirstChildElement(), nullptr) << element->getStringAttribute ("name");

        expectSamePairs (read (text), pairs);
    }

    // The receivers value, as the file shows it.
    const auto text = SettingsStore::fileText (pairsOf ({ { "receivers", receiversText } }));
    EXPECT_TRUE (text.contains ("\r\n  <VALUE name=\"receivers\" val=\"&lt;RECEIVERS&gt;&lt;RECEIVER enabled=&quot;1&quot; "
                                "preset=&quot;3&quot; host=&quot;127.0.0.1&quot; port=&quot;9000&quot;/&gt;&lt;/RECEIVERS&gt;\"/>\r\n"))
        << text;
}

TEST (SettingsFileBytes, ValuesKeptAsElementsReadAsTheFirstReleaseReadThem)
{
    struct Case
    {
        const char* element;
        std::optional<juce::String> value;   // nothing: that release crashed reading it
    };

    const Case cases[] = {
        { "<b/>", "<b/>" },
        { receiversText, receiversText },
        { "<a k=\"v\" j='&lt;&#9;'>t &amp; u</a>", "<a k=\"v\" j=\"&lt;&#9;\">t &amp; u</a>" },
        { "<a>t<b x=\"1\"/>u</a>", "<a>t<b x=\"1\"/>u</a>" },      // after a text: short attributes pass
        { "<a>t<b>u<c/>v</b></a>", "<a>t<b>u<c/>v</b></a>" },      // ...and children between texts
        { "<a>t<b><c/></b></a>", std::nullopt },                  // a child after no text: a line end
        { "<a>t<b>u<c/></b></a>", std::nullopt },                 // a closing tag after no text
        { "<a>t<b first=\"a long attribute value that is long enough to pass sixty chars\" second=\"x\"/></a>",
          std::nullopt },                                         // a wrapped attribute
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.element);
        const auto stored = read (fileWithElement ("<VALUE name=\"quatsKey\">"s + c.element + "</VALUE>"));

        // The values around it are read either way.
        EXPECT_EQ (stored["ipAddress"], "10.0.0.1");
        EXPECT_TRUE (SettingsStore::shouldRestore (stored));

        if (! c.value.has_value())
        {
            EXPECT_FALSE (stored.containsKey ("quatsKey"));
            continue;
        }

        EXPECT_EQ (stored["quatsKey"], *c.value);

        // ...which is what JUCE itself makes of an element it can write.
        const auto element = juce::parseXML (c.element);
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), *c.value);
    }
}

TEST (SettingsFileBytes, FilesTheParserCannotTakeHoldNoSettings)
{
    // Each a settings file with the marker set, which JUCE's parser would crash
    // or hang on: the program starts as on a first start instead.
    const std::string cases[] = {
        fileWithElement ("<VALUE name=\"quatsKey\" val=\"caf\xe9\"/>"),
        fileWithElement ("<VALUE name=\"quatsKey\"><a><?x?>b</a></VALUE>"),
        fileWithElement ("<VALUE name=\"quatsKey\" val=\"&#x41\"/>") + "&#x",
        fileWithElement ("<VALUE name=\"quatsKey\">&<P>&#x;</VALUE>"),
        "<!DOCTYPE PROPERTIES [<!ENTITY e \"1\">]>" + fileWithElement ("<VALUE name=\"quatsKey\" val=\"&e;\"/>"),
    };

    for (const auto& bytes : cases)
    {
        SCOPED_TRACE (bytes);
        const auto stored = read (bytes);
        EXPECT_EQ (stored.size(), 0);
        EXPECT_FALSE (SettingsStore::shouldRestore (stored));
    }

    TempFolder temp;
    EXPECT_EQ (SettingsStore::readFile (temp.folder.getChildFile ("missing.conf")).size(), 0);
    EXPECT_EQ (SettingsStore::readFile (temp.folder).size(), 0);
}

TEST (SettingsFileBytes, BinaryFilesReadAsJuceWroteThem)
{
    auto binary = [] (int count, std::initializer_list<std::pair<std::string, std::string>> pairs, bool compressed)
    {
        juce::MemoryOutputStream values;
        values.writeInt (count);

        for (const auto& [key, value] : pairs)
        {
            values.write (key.c_str(), key.size() + 1);
            values.write (value.c_str(), value.size() + 1);
        }

        juce::MemoryOutputStream file;

        if (compressed)
        {
            file.writeInt ((int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
            juce::GZIPCompressorOutputStream zipped (file, 9);
            zipped.write (values.getData(), values.getDataSize());
        }
        else
        {
            file.writeInt ((int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P'));
            file << values.getMemoryBlock();
        }

        return std::string (static_cast<const char*> (file.getData()), file.getDataSize());
    };

    for (bool compressed : { false, true })
    {
        SCOPED_TRACE (compressed ? "compressed" : "plain");
        const auto expected = pairsOf ({ { "rollOscAddress", "/r" }, { "loadSettingsFile", "1" } });

        expectSamePairs (read (binary (2, { { "rollOscAddress", "/r" }, { "loadSettingsFile", "1" } }, compressed)), expected);

        // The count JUCE ran down in an int, INT_MIN included, stops at the end of the data.
        expectSamePairs (read (binary (INT_MIN, { { "rollOscAddress", "/r" }, { "loadSettingsFile", "1" } }, compressed)), expected);
        expectSamePairs (read (binary (1, { { "rollOscAddress", "/r" }, { "loadSettingsFile", "1" } }, compressed)),
                         pairsOf ({ { "rollOscAddress", "/r" } }));

        // An empty key, and text that is not UTF-8, are left out (a byte that
        // JUCE decodes as a zero, 0x80, included).
        expectSamePairs (read (binary (5, { { "", "x" }, { "quatsKey", "qW,\xac qX, qY, qZ" }, { "caf\xe9", "1" },
                                            { "yprOrderCB", "6\x80ipAddress" }, { "loadSettingsFile", "1" } }, compressed)),
                         pairsOf ({ { "loadSettingsFile", "1" } }));
    }
}

TEST (SettingsFileObject, KeepsWhatItReadWritesChangesOnlyAndNewKeysLast)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile (SettingsStore::fileName);
    const auto before = pairsOf ({ { "laterKey", "kept" }, { "rollOscAddress", "/r" }, { "loadSettingsFile", "1" } });
    ASSERT_TRUE (SettingsStore::writeFile (file, before));
    const auto original = file.loadFileAsString();

    {
        SettingsFile settings (file, -1);
        expectSamePairs (settings.getAllProperties(), before);

        // Unchanged values write nothing.
        settings.setValue ("rollOscAddress", "/r");
        ASSERT_TRUE (file.replaceWithText ("untouched"));
    }

    EXPECT_EQ (file.loadFileAsString(), "untouched");
    ASSERT_TRUE (file.replaceWithText (original));

    {
        SettingsFile settings (file, -1);
        settings.setValue ("rollOscAddress", "<a>t<b><c/></b></a>");
        settings.setValue ("receivers", receiversText);
    }

    // Written when it goes: what it read in place, new keys after.
    expectSamePairs (SettingsStore::readFile (file),
                     pairsOf ({ { "laterKey", "kept" }, { "rollOscAddress", "<a>t<b><c/></b></a>" },
                                { "loadSettingsFile", "1" }, { "receivers", receiversText } }));

    // With no delay, at once.
    SettingsFile settings (file, 0);
    settings.setValue ("rollOscAddress", "/now");
    EXPECT_EQ (SettingsStore::readFile (file)["rollOscAddress"], "/now");

    // A file that cannot be written keeps the change pending.
    SettingsFile nowhere (temp.folder, -1);
    nowhere.setValue ("rollOscAddress", "/x");
    EXPECT_FALSE (nowhere.save());
}
