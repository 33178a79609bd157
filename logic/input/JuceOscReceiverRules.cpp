#include "logic/input/JuceOscReceiverRules.h"

#include "logic/input/OscWireParser.h"
#include "logic/output/OscFormat.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace TrackerParser::JuceOscReceiverRules
{
namespace
{
    using OscWire::Arguments;

    //==============================================================================
    // Characters as JUCE's strings step through UTF-8, over the bytes of a datagram;
    // anything past its end reads as a zero byte. The OSC library checks addresses
    // and the bundle tag character by character this way, and a malformed sequence
    // can read as another character (C0 AF as "/"), so the same stepping is kept.
    class Utf8Cursor
    {
    public:
        Utf8Cursor (const char* dataToRead, size_t sizeToRead, size_t start) noexcept
            : data (dataToRead), size (sizeToRead), pos (start)
        {
        }

        size_t position() const noexcept  { return pos; }
        bool isEmpty() const noexcept     { return byteAt (pos) == 0; }

        // juce::CharPointer_UTF8::operator*
        juce::juce_wchar peek() const noexcept
        {
            auto n = (std::uint32_t) byteAt (pos);

            if (n < 0x80)
                return (juce::juce_wchar) n;

            const auto extra = extraBytes (n);
            n &= 0x7fu >> extra;

            for (size_t i = 1; i <= extra; ++i)
            {
                const auto next = (std::uint32_t) byteAt (pos + i);

                if ((next & 0xc0) != 0x80)
                    break;

                n = (n << 6) | (next & 0x3f);
            }

            return (juce::juce_wchar) n;
        }

        // juce::CharPointer_UTF8::getAndAdvance
        juce::juce_wchar getAndAdvance() noexcept
        {
            auto n = (std::uint32_t) byteAt (pos++);

            if (n < 0x80)
                return (juce::juce_wchar) n;

            const auto extra = extraBytes (n);
            n &= 0x7fu >> extra;

            for (size_t i = 0; i < extra; ++i)
            {
                const auto next = (std::uint32_t) byteAt (pos);

                if ((next & 0xc0) != 0x80)
                    break;

                ++pos;
                n = (n << 6) | (next & 0x3f);
            }

            return (juce::juce_wchar) n;
        }

        // juce::CharPointer_UTF8::operator++: steps by the lead byte alone.
        void advance() noexcept
        {
            pos += 1 + extraBytes (byteAt (pos));
        }

        // juce::CharPointer_UTF8::operator--
        void retreat() noexcept
        {
            for (int count = 0; (byteAt (--pos) & 0xc0) == 0x80 && ++count < 4;)
            {
            }
        }

    private:
        std::uint8_t byteAt (size_t index) const noexcept
        {
            return index < size ? (std::uint8_t) data[index] : 0;
        }

        // How many bytes a lead byte claims after itself, as JUCE counts them.
        static size_t extraBytes (std::uint32_t lead) noexcept
        {
            size_t extra = 0;

            if (lead >= 0x80)
                for (std::uint32_t bit = 0x40; (lead & bit) != 0 && bit > 0x8; bit >>= 1)
                    ++extra;

            return extra;
        }

        const char* data;
        size_t size;
        size_t pos;
    };

    // juce::String's comparison with an ASCII text: character by character as it
    // decodes them, so an overlong encoding counts as the character it spells.
    bool comparesEqual (std::string_view text, const char* ascii) noexcept
    {
        Utf8Cursor c (text.data(), text.size(), 0);

        for (;; ++ascii)
        {
            const auto ch = c.getAndAdvance();

            if (ch != (juce::juce_wchar) (std::uint8_t) *ascii)
                return false;

            if (ch == 0)
                return true;
        }
    }

    //==============================================================================
    // What the program heard on UDP 8888 before it read datagrams itself: the OSC
    // library's reading (juce::OSCReceiver), and for what the library rejected, the
    // program's own (the other formats' parsers). Every datagram keeps its meaning,
    // the odd ones included: the library drops a datagram under four bytes unread,
    // trims "/" off an address's end and reads a blob that claims more bytes than it
    // has as far as it goes. So this reader takes the library's steps one by one,
    // each check where the library makes it, without building messages or strings.
    class LibraryOscReader
    {
    public:
        // The parts of one message the tracker input looks at.
        struct Message
        {
            std::string_view address;   // as the library keeps it: trailing "/" trimmed
            Arguments args;
        };

        // One bundle element, or the datagram itself.
        struct Element
        {
            bool isMessage = false;
            bool firstIsMessage = false;   // of a bundle
            Message message;               // the message, or a bundle's first element's
        };

        LibraryOscReader (const char* dataToRead, size_t sizeToRead) noexcept
            : data (dataToRead), size (sizeToRead)
        {
        }

        // The datagram as the library's receiver reads it; false where it raised its
        // format error.
        bool readDatagram (Element& element) noexcept
        {
            return readElementWithKnownSize (size, element);
        }

    private:
        size_t remaining() const noexcept          { return size - pos; }
        bool isExhausted() const noexcept          { return pos >= size; }

        // The library compares signed 64-bit counts: a size read from a negative int32
        // is a huge size_t that turns negative again there and always passes.
        bool hasBytes (std::int64_t required) const noexcept
        {
            return (std::int64_t) remaining() >= required;
        }

        std::uint32_t readBigEndian32() noexcept
        {
            std::uint32_t value = 0;

            for (int i = 0; i < 4; ++i)
                value = (value << 8) | (std::uint8_t) data[pos++];

            return value;
        }

        bool readPaddingZeros (size_t bytesRead) noexcept
        {
            for (auto zeros = ~(bytesRead - 1) & 3; zeros > 0; --zeros)
                if (isExhausted() || data[pos++] != 0)
                    return false;

            return true;
        }

        bool readString (std::string_view& text) noexcept
        {
            if (! hasBytes (4))
                return false;

            const auto begin = pos;
            const auto* end = static_cast<const char*> (std::memchr (data + pos, 0, remaining()));

            if (end == nullptr)
                return false;

            text = std::string_view (data + begin, (size_t) (end - (data + begin)));
            pos = begin + text.size() + 1;
            return readPaddingZeros (pos - begin);
        }

        // OSCAddressPattern's check: every character between the slashes printable
        // ASCII, none of " #". Tokens are cut where JUCE's tokeniser cuts them.
        bool isValidAddressPattern (size_t start) const noexcept
        {
            Utf8Cursor text (data, size, start);

            if (text.isEmpty() || text.peek() != '/')
                return false;

            for (auto token = text;;)
            {
                auto tokenEnd = token;

                while (! tokenEnd.isEmpty())
                {
                    if (tokenEnd.getAndAdvance() == '/')
                    {
                        tokenEnd.retreat();
                        break;
                    }
                }

                // A stray continuation byte such as 0xAF reads as "/", and stepping
                // back from it can land before the token's start: the library then
                // copies a token of negative length and fails outright. Not a pattern.
                if (tokenEnd.position() < token.position())
                    return false;

                // The library checks a copy of the token, which ends where the token does.
                for (auto c = token; c.position() < tokenEnd.position() && ! c.isEmpty();)
                {
                    const auto ch = c.getAndAdvance();

                    if (ch < ' ' || ch > '~' || ch == ' ' || ch == '#' || ch == '/')
                        return false;
                }

                if (tokenEnd.isEmpty())
                    return true;

                tokenEnd.advance();
                token = tokenEnd;
            }
        }

        // juce::String::trimCharactersAtEnd ("/") on the address.
        std::string_view trimmedAddress (std::string_view address) const noexcept
        {
            const auto start = (size_t) (address.data() - data);
            const auto end = start + address.size();
            Utf8Cursor trimmedEnd (data, size, end);

            while (trimmedEnd.position() > start)
            {
                trimmedEnd.retreat();

                if (trimmedEnd.peek() != '/')
                {
                    trimmedEnd.advance();
                    break;
                }
            }

            if (trimmedEnd.position() < end)
                return address.substr (0, trimmedEnd.position() - start);

            return address;
        }

        bool readMessage (Message& message) noexcept
        {
            std::string_view address;

            if (! readString (address) || ! isValidAddressPattern ((size_t) (address.data() - data)))
                return false;

            message.address = trimmedAddress (address);
            message.args = {};

            // The type tag string.
            if (! hasBytes (4) || data[pos++] != ',')
                return false;

            const auto tagsStart = pos;

            for (;;)
            {
                if (isExhausted())
                    return false;

                const auto tag = data[pos++];

                if (tag == 0)
                    break;

                if (tag != 'i' && tag != 'f' && tag != 's' && tag != 'b' && tag != 'r')
                    return false;
            }

            const auto tagCount = pos - 1 - tagsStart;

            if (! readPaddingZeros (tagCount + 2))
                return false;

            for (size_t i = 0; i < tagCount; ++i)
                if (! readArgument (data[tagsStart + i], message.args))
                    return false;

            return true;
        }

        bool readArgument (char tag, Arguments& args) noexcept
        {
            switch (tag)
            {
                case 'i':
                {
                    if (! hasBytes (4))
                        return false;

                    args.add ((double) (std::int32_t) readBigEndian32());
                    return true;
                }

                case 'f':
                {
                    if (! hasBytes (4))
                        return false;

                    const auto bits = readBigEndian32();
                    float value;
                    std::memcpy (&value, &bits, sizeof (value));
                    args.add ((double) value);
                    return true;
                }

                case 's':
                {
                    std::string_view ignored;
                    args.add (std::nullopt);
                    return readString (ignored);
                }

                case 'b':
                {
                    args.add (std::nullopt);

                    if (! hasBytes (4))
                        return false;

                    // The library checks (size + 3) % 4 bytes, a remainder rather than the
                    // blob, then reads as much of the blob as there is; a negative size
                    // reads the rest.
                    const auto blobSize = (std::int32_t) readBigEndian32();

                    if (! hasBytes ((std::int32_t) ((std::uint32_t) blobSize + 3u) % 4))
                        return false;

                    const auto bytesRead = blobSize < 0 ? remaining() : std::min ((size_t) blobSize, remaining());
                    pos += bytesRead;
                    return readPaddingZeros (bytesRead);
                }

                case 'r':
                {
                    args.add (std::nullopt);

                    if (! hasBytes (4))
                        return false;

                    pos += 4;
                    return true;
                }

                default:
                    return false;
            }
        }

        bool readBundle (size_t maxBytesToRead, Element& bundle) noexcept
        {
            if (! hasBytes (16))
                return false;

            std::string_view tag;

            if (! readString (tag) || ! comparesEqual (tag, "#bundle"))
                return false;

            // The time tag.
            if (! hasBytes (8))
                return false;

            pos += 8;

            // Counted as if the tag were "#bundle" exactly, as the library counts.
            size_t bytesRead = 16;
            auto elementStart = pos;
            bool first = true;

            while (! isExhausted() && bytesRead < maxBytesToRead)
            {
                Element element;

                if (! readElement (element))
                    return false;

                if (first)
                {
                    bundle.firstIsMessage = element.isMessage;
                    bundle.message = element.message;
                    first = false;
                }

                bytesRead += pos - elementStart;
                elementStart = pos;
            }

            return true;
        }

        bool readElement (Element& element) noexcept
        {
            if (! hasBytes (4))
                return false;

            const auto elementSize = (size_t) (std::int64_t) (std::int32_t) readBigEndian32();

            if (elementSize < 4)
                return false;

            return readElementWithKnownSize (elementSize, element);
        }

        bool readElementWithKnownSize (size_t elementSize, Element& element) noexcept
        {
            if (! hasBytes ((std::int64_t) elementSize) || isExhausted())
                return false;

            const auto begin = pos;

            if (data[pos] == '/')
            {
                element.isMessage = true;
                return readMessage (element.message) && pos - begin == elementSize;
            }

            if (data[pos] == '#')
                return readBundle (elementSize - 4, element) && pos - begin == elementSize;

            return false;
        }

        const char* data;
        size_t size;
        size_t pos = 0;
    };
} // namespace

//==============================================================================
std::optional<Datagram> read (const char* data, size_t size, const InputKey& key)
{
    // The library dropped these unread; they are neither OSC nor opentrack's.
    if (size < 4)
    {
        Datagram tooShort;
        tooShort.malformed = true;
        return tooShort;
    }

    LibraryOscReader::Element element;

    if (! LibraryOscReader (data, size).readDatagram (element))
        return std::nullopt;

    const auto& message = element.message;
    const auto event = element.isMessage || element.firstIsMessage
                           ? OscWire::interpret (message.address, message.args, key)
                           : Event {};

    if (event.kind != Event::Kind::nothing)
        return Datagram { event };

    // OSC the library read: for the tracker when its first message is at one of the
    // tracker's addresses (a bundle's nested first, too), compared as the library's
    // strings compare; an empty bundle holds nothing for it.
    Datagram reading;
    const bool forTracker = comparesEqual (message.address, OscFormat::trackerAddress)
                            || comparesEqual (message.address, OscFormat::trackerYprAddress)
                            || comparesEqual (message.address, OscFormat::trackerResetAddress)
                            || comparesEqual (message.address, OscFormat::trackerCalibrateAddress);
    reading.malformed = forTracker;
    reading.other = ! forTracker;
    return reading;
}
} // namespace TrackerParser::JuceOscReceiverRules
