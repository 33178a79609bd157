#include "logic/config/SettingsStore.h"
#include "logic/config/XmlCheck.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace SettingsStore
{
namespace
{
    // The layout juce::PropertiesFile (JUCE 7.0.5) reads and writes.
    constexpr const char* rootTag = "PROPERTIES";
    constexpr const char* valueTag = "VALUE";
    constexpr const char* nameAttribute = "name";
    constexpr const char* valueAttribute = "val";
    constexpr int binaryMarker = (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P');
    constexpr int compressedBinaryMarker = (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');

    juce::String storedText (const juce::StringPairArray& stored, const juce::String& key)
    {
        // The file's key names are case-sensitive, whatever the array's own setting.
        const auto index = stored.getAllKeys().indexOf (key, false);
        return index >= 0 ? stored.getAllValues()[index] : juce::String();
    }

    bool isUtf8 (const juce::String& text)
    {
        const std::string_view bytes (text.toRawUTF8());
        return XmlCheck::isUtf8 (bytes.data(), bytes.size());
    }

    // XmlElement::writeElementAsText (JUCE 7.0.5) with no line end, as
    // XmlElement::toString calls it in its single-line form.
    class SingleLineXml
    {
    public:
        static std::optional<juce::String> of (const juce::XmlElement& element)
        {
            juce::MemoryOutputStream out;

            if (! write (out, element, -1))
                return std::nullopt;

            return out.toUTF8();
        }

    private:
        static constexpr int lineWrapLength = 60;   // XmlElement::TextFormat's

        // XmlOutputFunctions::escapeIllegalXmlChars.
        static void escape (juce::OutputStream& out, const juce::String& text, bool changeNewLines)
        {
            for (auto t = text.getCharPointer();;)
            {
                const auto c = (juce::uint32) t.getAndAdvance();

                if (c == 0)
                    break;

                if (isLegal (c))
                {
                    out.writeByte ((char) c);
                    continue;
                }

                switch (c)
                {
                    case '&':  out << "&amp;";  break;
                    case '"':  out << "&quot;"; break;
                    case '>':  out << "&gt;";   break;
                    case '<':  out << "&lt;";   break;

                    case '\n':
                    case '\r':
                        if (! changeNewLines)
                        {
                            out.writeByte ((char) c);
                            break;
                        }

                        out << "&#" << (int) c << ';';
                        break;

                    default:
                        out << "&#" << (int) c << ';';
                        break;
                }
            }
        }

        static bool isLegal (juce::uint32 c)
        {
            constexpr std::string_view punctuation (" .,;:-()_+=?!$#@[]/|*%~{}'\\");

            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || (c < 128 && punctuation.find ((char) c) != std::string_view::npos);
        }

        static bool write (juce::OutputStream& out, const juce::XmlElement& element, int indentation)
        {
            if (indentation >= 0)
                out.writeRepeatedByte (' ', (size_t) indentation);

            if (element.isTextElement())
            {
                escape (out, element.getText(), false);
                return true;
            }

            out.writeByte ('<');
            out << element.getTagName();

            int lineLength = 0;

            for (int i = 0; i < element.getNumAttributes(); ++i)
            {
                if (lineLength > lineWrapLength && indentation >= 0)
                    return false;

                const auto start = out.getPosition();
                out.writeByte (' ');
                out << element.getAttributeName (i);
                out.write ("=\"", 2);
                escape (out, element.getAttributeValue (i), true);
                out.writeByte ('"');
                lineLength += (int) (out.getPosition() - start);
            }

            const auto* child = element.getFirstChildElement();

            if (child == nullptr)
            {
                out.write ("/>", 2);
                return true;
            }

            out.writeByte ('>');
            bool lastWasText = false;

            for (; child != nullptr; child = child->getNextElement())
            {
                if (child->isTextElement())
                {
                    escape (out, child->getText(), false);
                    lastWasText = true;
                    continue;
                }

                if (indentation >= 0 && ! lastWasText)
                    return false;

                if (! write (out, *child, lastWasText ? 0 : (indentation + (indentation >= 0 ? 2 : 0))))
                    return false;

                lastWasText = false;
            }

            if (indentation >= 0 && ! lastWasText)
                return false;

            out.write ("</", 2);
            out << element.getTagName();
            out.writeByte ('>');
            return true;
        }
    };

    // PropertiesFile::loadAsBinary, without its fault: it counts the values down
    // in an int, which a count of INT_MIN overflows. A compressed file is read
    // no further than a plain one could be long, so that a small file cannot
    // unpack into hours of reading.
    void readBinaryValues (juce::InputStream& in, juce::StringPairArray& pairs)
    {
        const auto count = in.readInt();
        auto remaining = count == std::numeric_limits<int>::min() ? (juce::int64) std::numeric_limits<int>::max() + 1
                                                                  : (juce::int64) count;

        while (--remaining >= 0 && ! in.isExhausted() && in.getPosition() <= (juce::int64) XmlCheck::maxBytes)
        {
            const auto key = in.readString();
            const auto value = in.readString();

            // Text that is not UTF-8 trips JUCE's own string code anywhere later on.
            if (key.isNotEmpty() && isUtf8 (key) && isUtf8 (value))
                pairs.set (key, value);
        }
    }

    bool readBinary (const void* data, size_t size, juce::StringPairArray& pairs)
    {
        juce::MemoryInputStream file (data, size, false);
        const auto marker = file.readInt();

        if (marker == compressedBinaryMarker)
        {
            juce::SubregionStream compressed (&file, 4, -1, false);
            juce::GZIPDecompressorInputStream unpacked (compressed);
            readBinaryValues (unpacked, pairs);
            return true;
        }

        if (marker == binaryMarker)
        {
            readBinaryValues (file, pairs);
            return true;
        }

        return false;
    }

    // False when the bytes give no document.
    bool readXml (const void* data, size_t size, juce::StringPairArray& pairs)
    {
        const auto document = XmlCheck::parseFileBytes (data, size, rootTag);

        if (document == nullptr)
            return false;

        for (auto* element : document->getChildWithTagNameIterator (valueTag))
        {
            const auto name = element->getStringAttribute (nameAttribute);

            if (name.isEmpty())
                continue;

            if (const auto* stored = element->getFirstChildElement())
            {
                if (const auto text = textOfStoredElement (*stored))
                    pairs.set (name, *text);
            }
            else
            {
                pairs.set (name, element->getStringAttribute (valueAttribute));
            }
        }

        return true;
    }

    juce::XmlElement fileElement (const juce::StringPairArray& pairs)
    {
        juce::XmlElement root (rootTag);

        for (int i = 0; i < pairs.size(); ++i)
        {
            auto* element = root.createNewChildElement (valueTag);
            element->setAttribute (nameAttribute, pairs.getAllKeys()[i]);
            element->setAttribute (valueAttribute, pairs.getAllValues()[i]);
        }

        return root;
    }
}

const juce::StringArray& keys()
{
    static const juce::StringArray k = []
    {
        juce::StringArray names;

        for (auto* field : ConfigFields::all)
            names.add (field->key);

        names.add (markerKey);
        return names;
    }();

    return k;
}

juce::StringPairArray toProperties (const ConfigValues& values)
{
    juce::StringPairArray p (false);

    values.forEachField ([&p] (const FieldSpec& field, const auto& value)
    {
        p.set (field.key, FieldText::write (value));
    });

    p.set (markerKey, "1");
    return p;
}

bool shouldRestore (const juce::StringPairArray& stored)
{
    return storedText (stored, markerKey).getIntValue() != 0;
}

ConfigValues fromProperties (const juce::StringPairArray& stored)
{
    // A missing key reads as empty text: nothing selected, off, an empty field.
    ConfigValues values;

    values.forEachField ([&stored] (const FieldSpec& field, auto& value)
    {
        FieldText::read (storedText (stored, field.key), value);
    });

    return values;
}

juce::StringPairArray readFileBytes (const void* data, size_t size)
{
    juce::StringPairArray pairs (false);

    if (! readBinary (data, size, pairs))
        readXml (data, size, pairs);

    return pairs;
}

juce::StringPairArray readFile (const juce::File& file)
{
    return readContents (file).pairs;
}

Contents readContents (const juce::File& file)
{
    Contents contents;

    if (! file.existsAsFile())
        return contents;

    // Far beyond any settings file: not even read, and not kept either.
    if (file.getSize() > (juce::int64) XmlCheck::maxBytes || ! file.loadFileAsData (contents.bytes))
    {
        contents.unreadable = true;
        contents.bytes.reset();
        return contents;
    }

    contents.bytesRead = true;

    const auto* data = contents.bytes.getData();
    const auto size = contents.bytes.getSize();

    // Binary files hold no structure that could fail; an XML file that gives no
    // document is unreadable, even one that gave no values.
    if (! readBinary (data, size, contents.pairs))
        contents.unreadable = ! readXml (data, size, contents.pairs);

    return contents;
}

Kept keepUnreadable (const juce::File& file, const Contents& contents)
{
    const auto& bytes = contents.bytes;
    const auto base = file.getFileName() + unreadableSuffix;

    for (int n = 1; n <= 1000; ++n)
    {
        const auto candidate = file.getSiblingFile (n == 1 ? base : base + "-" + juce::String (n));

        if (candidate.exists())
        {
            juce::MemoryBlock earlier;

            if (contents.bytesRead && candidate.existsAsFile() && candidate.loadFileAsData (earlier) && earlier == bytes)
                return { candidate, {} };

            continue;
        }

        // What could not be read whole is copied as the system can.
        if (! contents.bytesRead)
            return file.copyFileTo (candidate) ? Kept { candidate, {} } : Kept { {}, "it could not be read to be copied" };

        const auto written = writeBytes (candidate, bytes.getData(), bytes.getSize());
        return written.wasOk() ? Kept { candidate, {} } : Kept { {}, written.getErrorMessage() };
    }

    return { {}, "every name for a copy is taken" };
}

std::optional<juce::String> textOfStoredElement (const juce::XmlElement& element)
{
    return SingleLineXml::of (element);
}

juce::String fileText (const juce::StringPairArray& pairs)
{
    return fileElement (pairs).toString();
}

juce::Result writeFile (const juce::File& file, const juce::StringPairArray& pairs)
{
    juce::MemoryOutputStream text;
    fileElement (pairs).writeTo (text);
    return writeBytes (file, text.getData(), text.getDataSize());
}

juce::Result writeBytes (const juce::File& file, const void* data, size_t size)
{
    juce::TemporaryFile temporary (file);
    const auto& written = temporary.getFile();
    const auto* bytes = static_cast<const char*> (data);

    // JUCE's stream takes a short write (a file-size limit, a disk that filled
    // up) as done without a word; writing on where it stopped gets the system's
    // reason.
    for (;;)
    {
        const auto exists = written.existsAsFile();
        const auto done = exists ? written.getSize() : (juce::int64) 0;

        if (exists && done == (juce::int64) size)
            break;

        juce::FileOutputStream out (written);   // appends

        if (out.failedToOpen())
            return out.getStatus();

        out.write (bytes + done, size - (size_t) done);
        out.flush();

        if (out.getStatus().failed())
            return out.getStatus();

        if (written.getSize() <= done && done < (juce::int64) size)
            return juce::Result::fail ("nothing more could be written");
    }

   #if JUCE_WINDOWS
    if (! written.replaceFileIn (file))
        return juce::Result::fail ("the file could not be replaced");
   #else
    // rename replaces the file in one step: there is never a moment without it.
    if (std::rename (written.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        return juce::Result::fail (std::strerror (errno));
   #endif

    return juce::Result::ok();
}

juce::File executableFolder()
{
   #if JUCE_LINUX
    // JUCE names the running program as it was started (dladdr gives argv[0]
    // for the executable itself), so one found through PATH would seem to live
    // in the working folder. The kernel knows where it is.
    const juce::File self ("/proc/self/exe");

    if (self.isSymbolicLink())
        return self.getLinkedTarget().getParentDirectory();
   #endif

    return juce::File::getSpecialLocation (juce::File::currentApplicationFile).getParentDirectory();
}

juce::File userFallbackFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile (fallbackFolderName);
}

bool canWriteSettingsIn (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    const auto file = fileIn (folder);

    if (file.exists() && ! (file.existsAsFile() && file.hasWriteAccess()))
        return false;

    // Permission bits alone say nothing for root or on a read-only mount, so a
    // real file is created and removed again.
    auto probe = folder.getNonexistentChildFile (".vantorel-write-probe", ".tmp", false);

    if (! probe.create().wasOk())
        return false;

    probe.deleteFile();
    return true;
}

juce::File chooseFolder (const juce::File& preferred,
                         const juce::File& fallback,
                         const std::function<bool (const juce::File&)>& canWrite)
{
    return canWrite (preferred) ? preferred : fallback;
}

juce::File defaultFolder()
{
    return chooseFolder (executableFolder(), userFallbackFolder());
}

juce::File fileIn (const juce::File& folder)
{
    return folder.getChildFile (fileName);
}
}
