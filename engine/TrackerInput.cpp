#include "engine/TrackerInput.h"

#include "engine/OscFormat.h"

#include <cmath>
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

    if (size == opentrackDatagramSize)
        return readOpentrack (data);

    return {};
}

Quaternion fromOpentrack (double yawDegrees, double pitchDegrees, double rollDegrees) noexcept
{
    using namespace Orientation;

    // About z a positive angle turns left, about y it tilts right, about x it looks up.
    return multiply (multiply (aboutAxis (2, -yawDegrees), aboutAxis (0, pitchDegrees)), aboutAxis (1, -rollDegrees));
}
} // namespace TrackerInput
