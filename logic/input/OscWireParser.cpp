#include "logic/input/OscWireParser.h"

#include "logic/output/OscFormat.h"

#include <cstdint>
#include <cstring>

namespace TrackerParser::OscWire
{
namespace
{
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
} // namespace

//==============================================================================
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

std::optional<Event> parse (const char* data, size_t size, const InputKey& key)
{
    if (size > 0)
    {
        const auto osc = data[0] == '#' ? readBundle (data, size, key) : readMessage (data, size, key);

        if (osc.has_value())
            return osc;
    }

    // Six doubles may begin with any byte, but what opens as OSC does is read as OSC
    // or not at all: a broken message is never taken for a head pose.
    if (opensAsOsc (data, size))
        return Event {};

    return std::nullopt;
}

// Whom bytes the tracker input did not read were meant for, judged by the address
// of the first message they hold (a message's own, or through bundles their first
// elements'), up to its first zero byte and without the "/" at its end the OSC
// library trims off. The rest need not be readable: another program's OSC is its
// own business. Bytes that hold no such address are neither OSC nor opentrack's.
Datagram unread (const char* data, size_t size) noexcept
{
    Datagram malformed;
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

    Datagram other;
    other.other = true;
    return other;
}
} // namespace TrackerParser::OscWire
