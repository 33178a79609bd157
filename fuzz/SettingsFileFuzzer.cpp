#include "config/EngineSettings.h"
#include "config/SettingsStore.h"
#include "fuzz/ConfigChecks.h"
#include "fuzz/JuceFaults.h"

#include <limits>
#include <memory>

/*  The settings file as juce::PropertiesFile reads it at start-up (reload() in
    juce_PropertiesFile.cpp, JUCE 7.0.5), from memory instead of from disk: the
    binary format is tried first on any file, then the XML one. The program writes
    XML, but a file that starts with the binary magic takes the binary path.
*/
namespace
{
    using fuzz::check;

    constexpr int magicNumber           = (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P');
    constexpr int magicNumberCompressed = (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');

    // Serves the bytes as FileInputSource serves the file, so XmlDocument takes the
    // same path: the raw bytes parsed in place, a UTF-16 byte order mark converted,
    // the outer element looked at first. An external entity would name a file
    // beside the settings file; there is none here.
    class BytesSource : public juce::InputSource
    {
    public:
        BytesSource (const void* d, std::size_t s) : data (d), size (s) {}

        // The caller owns the stream (juce::InputSource's contract).
        juce::InputStream* createInputStream() override
        {
            return std::make_unique<juce::MemoryInputStream> (data, size, false).release();
        }

        juce::InputStream* createInputStreamFor (const juce::String&) override   { return nullptr; }
        juce::int64 hashCode() const override                                     { return (juce::int64) size; }

    private:
        const void* data;
        std::size_t size;
    };

    // PropertiesFile::loadAsBinary (InputStream&).
    void readBinaryValues (juce::InputStream& input, juce::StringPairArray& properties)
    {
        juce::BufferedInputStream in (input, 2048);

        // JUCE counts down an int with --numValues >= 0, which for INT_MIN overflows
        // (in practice it wraps, and the loop runs to the end of the stream); the same
        // here without the overflow, so that the sanitizer looks past it.
        const auto count = in.readInt();
        juce::int64 numValues = count == std::numeric_limits<int>::min() ? (juce::int64) std::numeric_limits<int>::max() + 1
                                                                         : (juce::int64) count;

        while (--numValues >= 0 && ! in.isExhausted())
        {
            auto key = in.readString();
            auto value = in.readString();

            if (key.isNotEmpty())
                properties.set (key, value);
        }
    }

    // PropertiesFile::loadAsBinary().
    bool loadAsBinary (const std::uint8_t* data, std::size_t size, juce::StringPairArray& properties)
    {
        juce::MemoryInputStream file (data, size, false);
        const auto magic = file.readInt();

        if (magic == magicNumberCompressed)
        {
            juce::SubregionStream subStream (&file, 4, -1, false);
            juce::GZIPDecompressorInputStream gzip (subStream);
            readBinaryValues (gzip, properties);
            return true;
        }

        if (magic == magicNumber)
        {
            readBinaryValues (file, properties);
            return true;
        }

        return false;
    }

    // PropertiesFile::loadAsXml(); false for a value that meets the fault of
    // XmlElement::toString (JuceFaults.h).
    bool loadAsXml (const std::uint8_t* data, std::size_t size, juce::StringPairArray& properties)
    {
        juce::XmlDocument document { juce::String() };
        document.setInputSource (std::make_unique<BytesSource> (data, size).release());

        if (auto doc = document.getDocumentElementIfTagMatches ("PROPERTIES"))
        {
            for (auto* e : doc->getChildWithTagNameIterator ("VALUE"))
            {
                auto name = e->getStringAttribute ("name");

                if (name.isNotEmpty())
                {
                    if (auto* child = e->getFirstChildElement(); child != nullptr && fuzz::juceFaults::breaksSingleLineXml (*child))
                        return false;

                    properties.set (name,
                                    e->getFirstChildElement() != nullptr
                                        ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                        : e->getStringAttribute ("val"));
                }
            }
        }

        return true;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The program's options: key names compared case-sensitively.
    juce::StringPairArray stored (false);

    if (! loadAsBinary (data, size, stored))
    {
        if (fuzz::juceFaults::breaksXmlDocument (data, size))
            return -1;

        if (! loadAsXml (data, size, stored))
            return -1;
    }

    for (auto& text : stored.getAllKeys())
        if (fuzz::juceFaults::breaksTokenising (text))
            return -1;

    for (auto& text : stored.getAllValues())
        if (fuzz::juceFaults::breaksTokenising (text))
            return -1;

    // MainComponent::loadSettings: without the marker the first-start path runs and
    // nothing of the file is used; the values are read here either way.
    (void) SettingsStore::shouldRestore (stored);
    const auto values = SettingsStore::fromProperties (stored);

    fuzz::checkStoredRoundTrip (values);
    fuzz::checkApplication (values);
    return 0;
}
