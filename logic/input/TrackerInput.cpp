#include "logic/input/TrackerInput.h"

#include "logic/output/OscFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace TrackerInput
{
namespace
{
    // More exponent digits than this name no value a tracker prints, and they
    // would overflow the exponent JUCE's number reading gathers in an int.
    constexpr size_t maxExponentDigits = 4;

    bool isBlank (char c) noexcept   { return c == ' ' || c == '\t'; }
    bool isDigit (char c) noexcept   { return c >= '0' && c <= '9'; }

    std::string_view trimBlanks (std::string_view s) noexcept
    {
        while (! s.empty() && isBlank (s.front()))
            s.remove_prefix (1);

        while (! s.empty() && isBlank (s.back()))
            s.remove_suffix (1);

        return s;
    }

    //==============================================================================
    // Whether bytes start as OSC does: a message's address, or a bundle's tag.
    bool beginsLikeOsc (const char* data, size_t size) noexcept
    {
        constexpr std::string_view bundleTag ("#bundle");
        return (size > 0 && data[0] == '/')
            || (size >= bundleTag.size() && std::string_view (data, bundleTag.size()) == bundleTag);
    }

    // Whether bytes open as an OSC packet does: a bundle's tag, or an address (a slash,
    // then bytes up to a zero, zero-padded to a multiple of four) followed by the type
    // tags' comma. Six doubles open with a slash once in 256 datagrams, so the slash
    // alone would drop opentrack's samples; the whole opening, practically never.
    bool opensAsOsc (const char* data, size_t size) noexcept
    {
        constexpr std::string_view bundleTag ("#bundle");

        if (size >= bundleTag.size() && std::string_view (data, bundleTag.size()) == bundleTag)
            return true;

        if (size == 0 || data[0] != '/')
            return false;

        const auto* end = static_cast<const char*> (std::memchr (data, 0, size));

        if (end == nullptr)
            return false;

        auto pos = (size_t) (end - data) + 1;

        for (; pos % 4 != 0; ++pos)
            if (pos >= size || data[pos] != 0)
                return false;

        return pos < size && data[pos] == ',';
    }

    bool isTrackerAddress (std::string_view address) noexcept
    {
        return address == OscFormat::trackerAddress || address == OscFormat::trackerYprAddress
            || address == OscFormat::trackerResetAddress || address == OscFormat::trackerCalibrateAddress;
    }

    // Whom bytes the tracker input did not read were meant for, judged by the address
    // of the first message they hold (a message's own, or through bundles their first
    // elements'), up to its first zero byte and without the "/" at its end the OSC
    // library trims off. The rest need not be readable: another program's OSC is its
    // own business. Bytes that hold no such address are neither OSC nor opentrack's.
    TrackerInput::Datagram unread (const char* data, size_t size) noexcept
    {
        TrackerInput::Datagram malformed;
        malformed.malformed = true;

        if (! beginsLikeOsc (data, size))
            return malformed;

        constexpr size_t bundleHeaderSize = 16;   // "#bundle", its zero, a time tag
        constexpr size_t elementSizeBytes = 4;
        size_t pos = 0;

        while (pos < size && data[pos] != '/')
        {
            if (size - pos < bundleHeaderSize + elementSizeBytes || std::memcmp (data + pos, "#bundle", 8) != 0)
                return malformed;

            pos += bundleHeaderSize + elementSizeBytes;
        }

        if (pos >= size)
            return malformed;

        const auto* end = static_cast<const char*> (std::memchr (data + pos, 0, size - pos));

        if (end == nullptr)
            return malformed;

        auto address = std::string_view (data + pos, (size_t) (end - (data + pos)));

        while (address.size() > 1 && address.back() == '/')
            address.remove_suffix (1);

        if (isTrackerAddress (address))
            return malformed;

        TrackerInput::Datagram other;
        other.other = true;
        return other;
    }

    //==============================================================================
    // The arguments of one message as far as the tracker input cares: the first
    // four numbers, how many arguments there were, and whether all were numbers.
    struct Arguments
    {
        int count = 0;
        bool allNumbers = true;
        double numbers[4] {};

        void add (std::optional<double> number) noexcept
        {
            if (! number.has_value())
                allNumbers = false;
            else if (count < 4)
                numbers[count] = *number;

            ++count;
        }
    };

    Event interpret (std::string_view address, const Arguments& args, const InputKey& key)
    {
        if (address == OscFormat::trackerResetAddress)
            return Event::resetRequest();

        if (address == OscFormat::trackerCalibrateAddress)
            return Event::calibrationRequest();

        if (! args.allNumbers)
            return {};

        if (address == OscFormat::trackerAddress && args.count == 4)
            return Event::sampleOf (key.apply (args.numbers));

        if (address == OscFormat::trackerYprAddress && args.count == 3)
            return Event::sampleOf (Orientation::fromEulerAngles (args.numbers[0], args.numbers[1], args.numbers[2]));

        return {};
    }

    std::optional<double> numberOf (const juce::OSCArgument& arg)
    {
        if (arg.isFloat32())  return (double) arg.getFloat32();
        if (arg.isInt32())    return (double) arg.getInt32();
        return std::nullopt;
    }

    //==============================================================================
    // Reads OSC 1.0 and 1.1 messages as they are laid out on the wire: the part of
    // the format the library does not know (float64, int64, true, false...).
    class OscReader
    {
    public:
        OscReader (const char* dataToRead, size_t sizeToRead) noexcept
            : data (dataToRead), size (sizeToRead)
        {
        }

        bool atEnd() const noexcept  { return pos == size; }

        // A string ends at its zero byte and is padded with zeros to a multiple of four.
        std::optional<std::string_view> readString() noexcept
        {
            const auto* start = data + pos;
            const auto* end = static_cast<const char*> (std::memchr (start, 0, size - pos));

            if (end == nullptr)
                return std::nullopt;

            const auto length = (size_t) (end - start);
            const auto padded = (length + 4) & ~(size_t) 3;

            if (padded > size - pos)
                return std::nullopt;

            for (auto i = length; i < padded; ++i)
                if (start[i] != 0)
                    return std::nullopt;

            pos += padded;
            return std::string_view (start, length);
        }

        // Big-endian, as OSC sends every number.
        std::optional<std::uint64_t> readBigEndian (size_t bytes) noexcept
        {
            if (size - pos < bytes)
                return std::nullopt;

            std::uint64_t value = 0;

            for (size_t i = 0; i < bytes; ++i)
                value = (value << 8) | (std::uint8_t) data[pos++];

            return value;
        }

        bool skip (size_t bytes) noexcept
        {
            if (size - pos < bytes)
                return false;

            pos += bytes;
            return true;
        }

        size_t position() const noexcept  { return pos; }

    private:
        const char* data;
        size_t size;
        size_t pos = 0;
    };

    // One argument of the given type tag: its value when it is a number the tracker
    // input takes, nothing for any other argument, false for a tag OSC does not define
    // or an argument cut short.
    bool readArgument (OscReader& reader, char tag, Arguments& args)
    {
        switch (tag)
        {
            case 'i':
                if (const auto bits = reader.readBigEndian (4))
                {
                    args.add ((double) (std::int32_t) (std::uint32_t) *bits);
                    return true;
                }
                return false;

            case 'f':
                if (const auto bits = reader.readBigEndian (4))
                {
                    const auto raw = (std::uint32_t) *bits;
                    float value;
                    std::memcpy (&value, &raw, sizeof (value));
                    args.add ((double) value);
                    return true;
                }
                return false;

            case 'd':
                if (const auto bits = reader.readBigEndian (8))
                {
                    double value;
                    std::memcpy (&value, &*bits, sizeof (value));
                    args.add (value);
                    return true;
                }
                return false;

            case 'h': case 't':
                args.add (std::nullopt);
                return reader.skip (8);

            case 'c': case 'r': case 'm':
                args.add (std::nullopt);
                return reader.skip (4);

            case 's': case 'S':
                args.add (std::nullopt);
                return reader.readString().has_value();

            case 'b':
                args.add (std::nullopt);
                if (const auto length = reader.readBigEndian (4))
                    return reader.skip (((size_t) *length + 3) & ~(size_t) 3);
                return false;

            case 'T': case 'F': case 'N': case 'I': case '[': case ']':
                args.add (std::nullopt);
                return true;

            default:
                return false;
        }
    }

    // A whole message, or nothing when the bytes are not one.
    std::optional<Event> readMessage (const char* data, size_t size, const InputKey& key)
    {
        OscReader reader (data, size);
        const auto address = reader.readString();

        if (! address.has_value() || address->empty() || address->front() != '/')
            return std::nullopt;

        Arguments args;

        // OSC 1.0 lets a message without arguments leave out its type tags.
        if (! reader.atEnd())
        {
            const auto tags = reader.readString();

            if (! tags.has_value() || tags->empty() || tags->front() != ',')
                return std::nullopt;

            for (auto tag : tags->substr (1))
                if (! readArgument (reader, tag, args))
                    return std::nullopt;

            if (! reader.atEnd())
                return std::nullopt;
        }

        return interpret (*address, args, key);
    }

    // A bundle counts by its first element, as the library's bundles do.
    std::optional<Event> readBundle (const char* data, size_t size, const InputKey& key)
    {
        OscReader reader (data, size);
        const auto tag = reader.readString();

        if (! tag.has_value() || *tag != "#bundle" || ! reader.skip (8))
            return std::nullopt;

        if (reader.atEnd())
            return Event {};

        const auto elementSize = reader.readBigEndian (4);
        const auto start = reader.position();

        if (! elementSize.has_value() || *elementSize == 0 || *elementSize % 4 != 0 || *elementSize > size - start)
            return std::nullopt;

        if (data[start] == '#')
            return Event {};

        return readMessage (data + start, (size_t) *elementSize, key);
    }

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
    // library's reading (juce::OSCReceiver), and for what the library rejected, this
    // file's own. Every datagram keeps its meaning, the odd ones included: the library
    // drops a datagram under four bytes unread, trims "/" off an address's end and
    // reads a blob that claims more bytes than it has as far as it goes. So this
    // reader takes the library's steps one by one, each check where the library makes
    // it, without building messages or strings.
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

    Event readOpentrack (const char* data)
    {
        double values[6];

        for (size_t i = 0; i < 6; ++i)
        {
            // Little-endian whatever this machine's order, as opentrack's Windows
            // and Linux builds send.
            std::uint64_t bits = 0;

            for (size_t b = 0; b < 8; ++b)
                bits |= (std::uint64_t) (std::uint8_t) data[i * 8 + b] << (8 * b);

            std::memcpy (&values[i], &bits, sizeof (double));

            if (! std::isfinite (values[i]))
                return {};
        }

        return Event::sampleOf (fromOpentrack (values[3], values[4], values[5]));
    }
} // namespace

//==============================================================================
std::optional<double> readNumber (std::string_view field)
{
    const auto n = field.size();
    size_t i = 0;

    auto skipDigits = [&]
    {
        const auto start = i;

        while (i < n && isDigit (field[i]))
            ++i;

        return i - start;
    };

    if (i < n && (field[i] == '+' || field[i] == '-'))
        ++i;

    auto mantissaDigits = skipDigits();

    if (i < n && field[i] == '.')
    {
        ++i;
        mantissaDigits += skipDigits();
    }

    if (mantissaDigits == 0)
        return std::nullopt;

    if (i < n && (field[i] == 'e' || field[i] == 'E'))
    {
        ++i;

        if (i < n && (field[i] == '+' || field[i] == '-'))
            ++i;

        const auto exponentStart = i;

        while (i < n && field[i] == '0')
            ++i;

        if (skipDigits() > maxExponentDigits || i == exponentStart)
            return std::nullopt;
    }

    if (i != n)
        return std::nullopt;

    // JUCE's own reading, so that a number means what it always meant.
    const std::string text (field);
    auto chars = juce::CharPointer_UTF8 (text.c_str());
    return juce::CharacterFunctions::readDoubleValue (chars);
}

std::optional<Quaternion> parseSerialLine (std::string_view line, const InputKey& key)
{
    line = line.substr (0, line.find ('\0'));

    std::string_view fields[4];
    size_t count = 0;

    auto add = [&] (std::string_view field)
    {
        if (count < 4)
            fields[count] = field;

        ++count;
    };

    if (line.find_first_of (",;") != std::string_view::npos)
    {
        for (size_t start = 0; count <= 4;)
        {
            const auto end = line.find_first_of (",;", start);
            add (trimBlanks (line.substr (start, end - start)));

            if (end == std::string_view::npos)
                break;

            start = end + 1;
        }
    }
    else
    {
        for (size_t pos = 0; count <= 4;)
        {
            while (pos < line.size() && isBlank (line[pos]))
                ++pos;

            if (pos == line.size())
                break;

            const auto start = pos;

            while (pos < line.size() && ! isBlank (line[pos]))
                ++pos;

            add (line.substr (start, pos - start));
        }
    }

    if (count != 3 && count != 4)
        return std::nullopt;

    double numbers[4] {};

    for (size_t i = 0; i < count; ++i)
    {
        const auto number = readNumber (fields[i]);

        if (! number.has_value())
            return std::nullopt;

        // Trackers print floats; the first release read every field as one.
        numbers[i] = (double) (float) *number;
    }

    if (count == 4)
        return key.apply (numbers);

    return Orientation::fromEulerAngles (numbers[0], numbers[1], numbers[2]);
}

Event readOscMessage (const juce::OSCMessage& message, const InputKey& key)
{
    Arguments args;

    for (const auto& arg : message)
        args.add (numberOf (arg));

    const auto address = message.getAddressPattern().toString();
    return interpret (address.toRawUTF8(), args, key);
}

Event readOscBundle (const juce::OSCBundle& bundle, const InputKey& key)
{
    if (bundle.isEmpty() || ! bundle[0].isMessage())
        return {};

    return readOscMessage (bundle[0].getMessage(), key);
}

Event readUnparsedDatagram (const char* data, size_t size, const InputKey& key)
{
    if (size > 0)
    {
        const auto osc = data[0] == '#' ? readBundle (data, size, key) : readMessage (data, size, key);

        if (osc.has_value())
            return *osc;
    }

    // Six doubles may begin with any byte, but what opens as OSC does is read as OSC
    // or not at all: a broken message is never taken for a head pose.
    if (size == opentrackDatagramSize && ! opensAsOsc (data, size))
        return readOpentrack (data);

    return {};
}

Datagram readDatagram (const char* data, size_t size, const InputKey& key)
{
    // An empty datagram carries no data to judge.
    if (size == 0)
        return {};

    // The library dropped these unread; they are neither OSC nor opentrack's.
    if (size < 4)
    {
        Datagram tooShort;
        tooShort.malformed = true;
        return tooShort;
    }

    LibraryOscReader::Element element;

    if (! LibraryOscReader (data, size).readDatagram (element))
    {
        const auto event = readUnparsedDatagram (data, size, key);

        if (event.kind != Event::Kind::nothing)
            return { event };

        return unread (data, size);
    }

    const auto& message = element.message;
    const auto event = element.isMessage || element.firstIsMessage ? interpret (message.address, message.args, key)
                                                                   : Event {};

    if (event.kind != Event::Kind::nothing)
        return { event };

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

Quaternion fromOpentrack (double yawDegrees, double pitchDegrees, double rollDegrees) noexcept
{
    using namespace Orientation;

    // About z a positive angle turns left, about y it tilts right, about x it looks up.
    return multiply (multiply (aboutAxis (2, -yawDegrees), aboutAxis (0, pitchDegrees)), aboutAxis (1, -rollDegrees));
}
} // namespace TrackerInput
