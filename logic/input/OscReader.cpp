#include "logic/input/OscReader.h"

#include "logic/input/TrackerAddresses.h"
#include "logic/input/TrackerForms.h"

#include <cstdint>
#include <cstring>

namespace TrackerParser::Osc
{
namespace
{
    constexpr std::string_view bundleTag ("#bundle\0", 8);
    constexpr size_t bundleHeaderSize = 16;   // the tag, then the time tag
    constexpr size_t elementSizeBytes = 4;

    // OSC sends every number big-endian.
    std::uint64_t bigEndian (const char* data, size_t bytes) noexcept
    {
        std::uint64_t value = 0;

        for (size_t i = 0; i < bytes; ++i)
            value = (value << 8) | (std::uint8_t) data[i];

        return value;
    }

    // How many bytes a string at data takes, its zero and padding included (a
    // multiple of four); nothing when its zero or a padding byte is missing.
    std::optional<size_t> stringSize (const char* data, size_t available) noexcept
    {
        const auto* end = static_cast<const char*> (std::memchr (data, 0, available));

        if (end == nullptr)
            return std::nullopt;

        const auto length = (size_t) (end - data);
        const auto padded = (length + 4) & ~(size_t) 3;

        if (padded > available)
            return std::nullopt;

        for (auto i = length; i < padded; ++i)
            if (data[i] != 0)
                return std::nullopt;

        return padded;
    }

    // How many bytes an argument of the type tag needs, when the tag is one OSC knows:
    // a fixed size, or, for strings and blobs, what they say of themselves.
    std::optional<size_t> argumentSize (char tag, const char* data, size_t available) noexcept
    {
        switch (tag)
        {
            case 'i': case 'f': case 'c': case 'r': case 'm':
                return 4;

            case 'h': case 't': case 'd':
                return 8;

            case 'T': case 'F': case 'N': case 'I': case '[': case ']':
                return 0;

            case 's': case 'S':
                return stringSize (data, available);

            case 'b':
            {
                if (available < 4)
                    return std::nullopt;

                // A size, that many bytes, padding to four (whatever its bytes hold).
                const auto length = (std::int32_t) (std::uint32_t) bigEndian (data, 4);

                if (length < 0)
                    return std::nullopt;

                return 4 + (((size_t) length + 3) & ~(size_t) 3);
            }

            default:
                return std::nullopt;
        }
    }

    bool isBundle (const char* data, size_t size) noexcept
    {
        return size >= bundleTag.size() && std::memcmp (data, bundleTag.data(), bundleTag.size()) == 0;
    }

    // The elements of a bundle whose header has been checked: each a positive size, a
    // multiple of four, and that many bytes, filling the bundle exactly. The first
    // element's size, or 0 for an empty bundle; nothing when they do not fill it.
    std::optional<size_t> firstElementSize (const char* data, size_t size) noexcept
    {
        size_t first = 0;

        for (auto pos = bundleHeaderSize; pos < size;)
        {
            if (size - pos < elementSizeBytes)
                return std::nullopt;

            const auto elementSize = (std::uint32_t) bigEndian (data + pos, elementSizeBytes);
            pos += elementSizeBytes;

            if (elementSize == 0 || elementSize % 4 != 0 || elementSize > size - pos)
                return std::nullopt;

            if (first == 0)
                first = elementSize;

            pos += elementSize;
        }

        return first;
    }
} // namespace

//==============================================================================
std::optional<double> Argument::number() const noexcept
{
    switch (tag)
    {
        case 'i':
            return (double) (std::int32_t) (std::uint32_t) bigEndian (data, 4);

        case 'f':
        {
            const auto bits = (std::uint32_t) bigEndian (data, 4);
            float value;
            std::memcpy (&value, &bits, sizeof (value));
            return (double) value;
        }

        case 'd':
        {
            const auto bits = bigEndian (data, 8);
            double value;
            std::memcpy (&value, &bits, sizeof (value));
            return value;
        }

        default:
            return std::nullopt;
    }
}

size_t Argument::size (size_t available) const noexcept
{
    // Only arguments of a message read whole are ever asked: their bytes are there.
    return argumentSize (tag, data, available).value_or (0);
}

std::optional<Message> Message::read (const char* data, size_t size) noexcept
{
    if (size == 0 || data[0] != '/')
        return std::nullopt;

    const auto addressSize = stringSize (data, size);

    if (! addressSize.has_value())
        return std::nullopt;

    const std::string_view address (data);
    auto pos = *addressSize;

    // OSC 1.0 lets a message without arguments leave out its type tags.
    if (pos == size)
        return Message (address, {}, data + pos, data + size);

    if (data[pos] != ',')
        return std::nullopt;

    const auto tagsSize = stringSize (data + pos, size - pos);

    if (! tagsSize.has_value())
        return std::nullopt;

    const std::string_view tags (data + pos + 1);
    pos += *tagsSize;
    const auto* arguments = data + pos;

    for (const auto tag : tags)
    {
        const auto argumentBytes = argumentSize (tag, data + pos, size - pos);

        if (! argumentBytes.has_value() || *argumentBytes > size - pos)
            return std::nullopt;

        pos += *argumentBytes;
    }

    if (pos != size)
        return std::nullopt;

    return Message (address, tags, arguments, data + size);
}

Packet Packet::read (const char* data, size_t size) noexcept
{
    Packet packet;

    // Through nested bundles' first elements, without recursion: a datagram may nest
    // thousands deep.
    for (bool inBundle = false;;)
    {
        if (size > 0 && data[0] == '/')
        {
            packet.firstMessage = Message::read (data, size);
            packet.wellFormed = packet.firstMessage.has_value();
            return packet;
        }

        if (size < bundleHeaderSize || ! isBundle (data, size))
            return packet;

        const auto first = firstElementSize (data, size);

        if (! first.has_value())
            return packet;

        if (*first == 0)
        {
            packet.wellFormed = true;
            return packet;
        }

        packet.nested = inBundle;
        inBundle = true;
        data += bundleHeaderSize + elementSizeBytes;
        size = *first;
    }
}

bool isTrackerAddress (std::string_view address) noexcept
{
    return address == TrackerAddresses::quat || address == TrackerAddresses::ypr
        || address == TrackerAddresses::reset || address == TrackerAddresses::calibrate;
}

Event interpret (const Message& message, const InputKey& key) noexcept
{
    const auto address = message.address();

    if (address == TrackerAddresses::reset)
        return Event::resetRequest();

    if (address == TrackerAddresses::calibrate)
        return Event::calibrationRequest();

    const bool quaternion = address == TrackerAddresses::quat && message.size() == 4;
    const bool angles = address == TrackerAddresses::ypr && message.size() == 3;

    if (! quaternion && ! angles)
        return {};

    double numbers[4] {};
    size_t i = 0;

    for (const auto argument : message)
    {
        const auto number = argument.number();

        if (! number.has_value())
            return {};

        numbers[i++] = *number;
    }

    if (quaternion)
        return Event::sampleOf (key.apply (numbers));

    return Event::sampleOf (Orientation::fromEulerAngles (numbers[0], numbers[1], numbers[2]));
}

bool isReadAddress (std::string_view address, const TrackerForms* forms) noexcept
{
    return isTrackerAddress (address) || (forms != nullptr && forms->find (address) >= 0);
}

namespace
{
    // One message: the built-in addresses first, then the first entry that matches.
    struct MessageReading
    {
        Event event;
        int form = -1;
        bool forTracker = false;   // at an address the tracker input reads
    };

    MessageReading readMessage (const Message& message, const InputKey& key, const TrackerForms* forms) noexcept
    {
        if (const auto event = interpret (message, key); event.kind != Event::Kind::nothing)
            return { event, -1, true };

        if (isTrackerAddress (message.address()))
            return { {}, -1, true };

        if (forms != nullptr)
            if (const auto form = forms->find (message.address()); form >= 0)
                return { (*forms)[(size_t) form].read (message), form, true };

        return {};
    }
} // namespace

std::optional<Datagram> read (const char* data, size_t size, const InputKey& key, const TrackerForms* forms) noexcept
{
    const auto packet = Packet::read (data, size);

    if (! packet.wellFormed)
        return std::nullopt;

    bool forTracker = false;

    if (! isBundle (data, size))
    {
        const auto reading = readMessage (*packet.firstMessage, key, forms);

        if (reading.event.kind != Event::Kind::nothing)
            return Datagram { reading.event, false, false, reading.form, {} };

        forTracker = reading.forTracker;
    }
    else
    {
        // Every message the bundle holds, in order (Packet::read has checked that the
        // elements' sizes fill it): an app may send its sample after other messages,
        // as ZIG SIM sends its device's details first.
        for (auto pos = bundleHeaderSize; pos + elementSizeBytes <= size;)
        {
            const auto elementSize = (size_t) bigEndian (data + pos, elementSizeBytes);
            const auto* element = data + pos + elementSizeBytes;
            pos += elementSizeBytes + elementSize;

            if (elementSize == 0 || element[0] != '/')
                continue;

            if (const auto message = Message::read (element, elementSize))
            {
                const auto reading = readMessage (*message, key, forms);

                if (reading.event.kind != Event::Kind::nothing)
                    return Datagram { reading.event, false, false, reading.form, {} };

                forTracker = forTracker || reading.forTracker;
            }
        }
    }

    Datagram reading;
    reading.malformed = forTracker || (packet.firstMessage.has_value() && isReadAddress (packet.firstMessage->address(), forms));
    reading.other = ! reading.malformed;

    if (reading.other && packet.firstMessage.has_value())
        reading.otherAddress = packet.firstMessage->address();

    return reading;
}

bool opensAsOsc (const char* data, size_t size) noexcept
{
    if (size >= 7 && std::memcmp (data, bundleTag.data(), 7) == 0)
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

Datagram unread (const char* data, size_t size, const TrackerForms* forms) noexcept
{
    Datagram malformed;
    malformed.malformed = true;
    size_t pos = 0;

    while (pos < size && data[pos] != '/')
    {
        if (size - pos < bundleHeaderSize + elementSizeBytes || ! isBundle (data + pos, size - pos))
            return malformed;

        pos += bundleHeaderSize + elementSizeBytes;
    }

    if (pos >= size)
        return malformed;

    const auto* end = static_cast<const char*> (std::memchr (data + pos, 0, size - pos));

    if (end == nullptr || isReadAddress (std::string_view (data + pos, (size_t) (end - (data + pos))), forms))
        return malformed;

    Datagram other;
    other.other = true;
    other.otherAddress = std::string_view (data + pos, (size_t) (end - (data + pos)));
    return other;
}
} // namespace TrackerParser::Osc
