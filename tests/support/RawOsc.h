#pragma once

#include <cstdint>
#include <cstring>
#include <string>

/** Builds OSC datagrams byte by byte, including the OSC 1.1 types the JUCE library
    does not write (float64, int64, true...) and malformed ones. */
class RawOsc
{
public:
    /** A message: its address and type tag string (with the leading ','), padded. */
    static RawOsc message (const std::string& address, const std::string& typeTags)
    {
        RawOsc m;
        m.string (address);
        m.string (typeTags);
        return m;
    }

    /** A message without a type tag string, as OSC 1.0 allows. */
    static RawOsc messageWithoutTypeTags (const std::string& address)
    {
        RawOsc m;
        m.string (address);
        return m;
    }

    /** A bundle holding the given elements. */
    static RawOsc bundle (std::initializer_list<RawOsc> elements)
    {
        RawOsc b;
        b.string ("#bundle");
        b.bigEndian (1, 8);   // time tag "immediately"

        for (const auto& e : elements)
        {
            b.bigEndian (e.bytes.size(), 4);
            b.bytes += e.bytes;
        }

        return b;
    }

    RawOsc& i (std::int32_t value)   { return bigEndian ((std::uint32_t) value, 4); }
    RawOsc& h (std::int64_t value)   { return bigEndian ((std::uint64_t) value, 8); }

    RawOsc& f (float value)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bigEndian (bits, 4);
    }

    RawOsc& d (double value)
    {
        std::uint64_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bigEndian (bits, 8);
    }

    RawOsc& string (const std::string& text)
    {
        bytes += text;
        bytes.append (4 - text.size() % 4, '\0');
        return *this;
    }

    RawOsc& raw (const std::string& extra)
    {
        bytes += extra;
        return *this;
    }

    std::string bytes;

private:
    RawOsc& bigEndian (std::uint64_t value, int count)
    {
        for (int b = count - 1; b >= 0; --b)
            bytes += (char) ((value >> (8 * b)) & 0xff);

        return *this;
    }
};

/** opentrack's "UDP over network" datagram: six doubles, little-endian. */
inline std::string opentrackDatagram (double x, double y, double z, double yaw, double pitch, double roll)
{
    std::string bytes;

    for (const auto value : { x, y, z, yaw, pitch, roll })
    {
        std::uint64_t bits;
        std::memcpy (&bits, &value, sizeof (bits));

        for (int b = 0; b < 8; ++b)
            bytes += (char) ((bits >> (8 * b)) & 0xff);
    }

    return bytes;
}

/** Bytes as hexadecimal pairs, for a failure's message. */
inline std::string hex (const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;

    for (const auto c : bytes)
    {
        text += digits[(std::uint8_t) c >> 4];
        text += digits[(std::uint8_t) c & 15];
        text += ' ';
    }

    return text;
}
