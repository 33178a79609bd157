#include "logic/config/EngineSettings.h"
#include "logic/config/SettingsStore.h"
#include "logic/config/XmlCheck.h"
#include "fuzz/ConfigChecks.h"

#include <cstring>
#include <string_view>

/*  The settings file as the program reads it at start-up (SettingsStore::readFile),
    from memory instead of from disk: JUCE's binary format for a file that starts
    with its marker, XML for any other.
*/
namespace
{
    using fuzz::check;

    bool isUtf8 (const juce::String& text)
    {
        const std::string_view bytes (text.toRawUTF8());
        return XmlCheck::isUtf8 (bytes.data(), bytes.size());
    }

    bool sameBytes (const juce::StringArray& a, const juce::StringArray& b)
    {
        if (a.size() != b.size())
            return false;

        for (int i = 0; i < a.size(); ++i)
            if (std::strcmp (a[i].toRawUTF8(), b[i].toRawUTF8()) != 0)
                return false;

        return true;
    }

    // A value the first release kept as an element reads as the text JUCE makes
    // of it, wherever JUCE can make one.
    void checkStoredElements (const std::uint8_t* data, std::size_t size)
    {
        const auto document = XmlCheck::parseFileBytes (data, size, "PROPERTIES");

        if (document == nullptr)
            return;

        for (auto* value : document->getChildWithTagNameIterator ("VALUE"))
        {
            if (const auto* element = value->getFirstChildElement())
            {
                if (const auto text = SettingsStore::textOfStoredElement (*element))
                    check (*text == element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
                           "a stored element reads as JUCE writes it");
            }
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto stored = SettingsStore::readFileBytes (data, size);

    for (int i = 0; i < stored.size(); ++i)
        check (stored.getAllKeys()[i].isNotEmpty() && isUtf8 (stored.getAllKeys()[i]) && isUtf8 (stored.getAllValues()[i]),
               "every key and value read is UTF-8, no key empty");

    checkStoredElements (data, size);

    // What the program writes of it passes the check and reads back unchanged,
    // byte for byte, whatever the values hold.
    const auto text = SettingsStore::fileText (stored);
    check (XmlCheck::problemIn (text).isEmpty(), "a written file passes the check");

    const auto again = SettingsStore::readFileBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    check (sameBytes (again.getAllKeys(), stored.getAllKeys()) && sameBytes (again.getAllValues(), stored.getAllValues()),
           "a written file reads back as it was");

    // MainComponent::loadSettings: without the marker the first-start path runs and
    // nothing of the file is used; the values are read here either way.
    (void) SettingsStore::shouldRestore (stored);
    const auto values = SettingsStore::fromProperties (stored);

    fuzz::checkStoredRoundTrip (values);
    fuzz::checkApplication (values);
    return 0;
}
