#include "logic/input/Ht1Decoder.h"

#include <cmath>

namespace
{
    constexpr std::uint8_t supperware[] = { 0x00, 0x21, 0x42 };
    constexpr std::uint8_t orientationMessage = 0x40;

    // Body sizes (between F0 and F7) of the three orientation forms: id, message,
    // parameter, then two bytes a number.
    constexpr std::size_t headerSize = 5;
    constexpr std::size_t yprSize = headerSize + 3 * 2;
    constexpr std::size_t quaternionSize = headerSize + 4 * 2;
    constexpr std::size_t matrixSize = headerSize + 9 * 2;

    // 14 bits of two's complement, high 7 first, in units of 1/2048.
    double number (const std::uint8_t* twoBytes) noexcept
    {
        auto v = ((twoBytes[0] & 0x7f) << 7) | (twoBytes[1] & 0x7f);

        if (v >= 0x2000)
            v -= 0x4000;

        return v / 2048.0;
    }

    Quaternion about (double radians, int axis) noexcept
    {
        Quaternion q { std::cos (radians * 0.5), 0.0, 0.0, 0.0 };
        (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = std::sin (radians * 0.5);
        return q;
    }

    // The tracker composes its angles as yaw about z, then pitch about the turned x,
    // then roll about the turned y, each anticlockwise for a positive angle.
    Quaternion fromYawPitchRoll (const std::uint8_t* numbers) noexcept
    {
        const auto yaw = number (numbers), pitch = number (numbers + 2), roll = number (numbers + 4);
        return Orientation::multiply (Orientation::multiply (about (yaw, 2), about (pitch, 0)), about (roll, 1));
    }

    // A rotation matrix, rows first, taking the head's axes to the room's; the
    // largest of the four candidates is taken so that no division is by a small number.
    Quaternion fromMatrix (const std::uint8_t* numbers) noexcept
    {
        double m[9];

        for (int i = 0; i < 9; ++i)
            m[i] = number (numbers + 2 * i);

        const auto trace = m[0] + m[4] + m[8];

        if (trace > 0.0)
        {
            const auto s = std::sqrt (trace + 1.0) * 2.0;
            return { 0.25 * s, (m[7] - m[5]) / s, (m[2] - m[6]) / s, (m[3] - m[1]) / s };
        }

        if (m[0] > m[4] && m[0] > m[8])
        {
            const auto s = std::sqrt (1.0 + m[0] - m[4] - m[8]) * 2.0;
            return { (m[7] - m[5]) / s, 0.25 * s, (m[1] + m[3]) / s, (m[2] + m[6]) / s };
        }

        if (m[4] > m[8])
        {
            const auto s = std::sqrt (1.0 + m[4] - m[0] - m[8]) * 2.0;
            return { (m[2] - m[6]) / s, (m[1] + m[3]) / s, 0.25 * s, (m[5] + m[7]) / s };
        }

        const auto s = std::sqrt (1.0 + m[8] - m[0] - m[4]) * 2.0;
        return { (m[3] - m[1]) / s, (m[2] + m[6]) / s, (m[5] + m[7]) / s, 0.25 * s };
    }
}

Ht1Decoder::Result Ht1Decoder::push (std::uint8_t byte) noexcept
{
    return fromEvent (stream.push (byte));
}

Ht1Decoder::Result Ht1Decoder::fromEvent (const MidiByteStream::Event& event) noexcept
{
    using Kind = MidiByteStream::Event::Kind;

    switch (event.kind)
    {
        case Kind::sysEx:          return readSysEx (event.body, event.bodySize);
        case Kind::sysExCutShort:  return Result::droppedFor (Drop::cutShort);
        case Kind::sysExTooLong:   return Result::droppedFor (Drop::badLength);
        case Kind::channel:
        case Kind::nothing:        break;
    }

    return {};
}

Ht1Decoder::Result Ht1Decoder::readSysEx (const std::uint8_t* body, std::size_t size) noexcept
{
    for (std::size_t i = 0; i < sizeof (supperware); ++i)
        if (i >= size || body[i] != supperware[i])
            return Result::droppedFor (i >= size && i > 0 ? Drop::badLength : Drop::wrongManufacturer);

    if (size < headerSize)
        return Result::droppedFor (Drop::badLength);

    if (body[3] != orientationMessage || body[4] > 2)
        return Result::droppedFor (Drop::unknownMessage);

    const auto* numbers = body + headerSize;

    switch (body[4])
    {
        case 0:
            if (size != yprSize)
                return Result::droppedFor (Drop::badLength);

            return Result::sampleOf (fromYawPitchRoll (numbers));

        case 1:
            if (size != quaternionSize)
                return Result::droppedFor (Drop::badLength);

            return Result::sampleOf ({ number (numbers), number (numbers + 2), number (numbers + 4), number (numbers + 6) });

        default:
            if (size != matrixSize)
                return Result::droppedFor (Drop::badLength);

            return Result::sampleOf (fromMatrix (numbers));
    }
}
