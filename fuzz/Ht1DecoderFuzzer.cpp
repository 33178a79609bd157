#include "logic/input/Ht1Decoder.h"
#include "logic/input/MidiByteStream.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdint>

namespace
{
    using fuzz::check;

    bool finite (const Quaternion& q)
    {
        return std::isfinite (q.w) && std::isfinite (q.x) && std::isfinite (q.y) && std::isfinite (q.z);
    }

    bool same (const Ht1Decoder::Result& a, const Ht1Decoder::Result& b)
    {
        if (a.kind != b.kind)
            return false;

        if (a.kind == Ht1Decoder::Result::Kind::dropped)
            return a.reason == b.reason;

        return a.pose.w == b.pose.w && a.pose.x == b.pose.x && a.pose.y == b.pose.y && a.pose.z == b.pose.z;
    }

    // The number a quaternion message carries at this place, read from its bytes.
    double numberAt (const std::uint8_t* body, int index)
    {
        auto v = (body[5 + 2 * index] << 7) | body[6 + 2 * index];
        return (v >= 0x2000 ? v - 0x4000 : v) / 2048.0;
    }
}

// The device's bytes, fed one by one as any chunking of them comes to: a result
// only where a message ends, every sample finite, the quaternion form's numbers as
// its bytes say, and the same results when the stream is shared with another
// decoder (one MidiByteStream, Ht1Decoder::fromEvent) as when the decoder reads
// the bytes itself.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    Ht1Decoder decoder;
    MidiByteStream shared;
    bool inSysEx = false;

    for (std::size_t i = 0; i < size; ++i)
    {
        const auto byte = data[i];
        const auto result = decoder.push (byte);
        const auto event = shared.push (byte);
        check (same (result, Ht1Decoder::fromEvent (event)), "the shared stream reads as the decoder's own");

        const bool realTime = byte >= 0xf8;
        const bool status = (byte & 0x80) != 0 && ! realTime;

        if (result.kind != Ht1Decoder::Result::Kind::nothing)
            check (inSysEx && status, "a result only where a system exclusive message ends");

        if (result.kind == Ht1Decoder::Result::Kind::sample)
        {
            check (byte == 0xf7, "a sample only at an F7");
            check (finite (result.pose), "a sample is finite");
            check (event.kind == MidiByteStream::Event::Kind::sysEx, "a sample comes from a whole message");
            check (same (result, Ht1Decoder::readSysEx (event.body, event.bodySize)), "the message reads the same alone");

            if (event.body[4] == 0x01)
            {
                check (event.bodySize == 13, "a quaternion has four numbers");
                check (result.pose.w == numberAt (event.body, 0) && result.pose.x == numberAt (event.body, 1)
                           && result.pose.y == numberAt (event.body, 2) && result.pose.z == numberAt (event.body, 3),
                       "a quaternion's numbers are its bytes'");
            }
        }

        if (result.kind == Ht1Decoder::Result::Kind::dropped && result.reason == Ht1Decoder::Drop::cutShort)
            check (byte != 0xf7, "an F7 ends a message, never cuts it");

        if (status)
            inSysEx = byte == 0xf0;
    }

    // A body handed over whole, as JUCE hands a system exclusive message: never
    // beyond its bytes (the sanitizer watches), a sample finite.
    if (size > 0)
    {
        const auto alone = Ht1Decoder::readSysEx (data, size);

        if (alone.kind == Ht1Decoder::Result::Kind::sample)
            check (finite (alone.pose), "a body read alone gives a finite sample");
    }

    return 0;
}
