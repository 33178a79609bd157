#include "logic/input/MidiByteStream.h"
#include "logic/input/MrHeadTrackerDecoder.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdint>

namespace
{
    using fuzz::check;
    using Mode = MrHeadTrackerDecoder::Mode;

    bool finite (const Quaternion& q)
    {
        return std::isfinite (q.w) && std::isfinite (q.x) && std::isfinite (q.y) && std::isfinite (q.z);
    }

    bool same (const MrHeadTrackerDecoder::Result& a, const MrHeadTrackerDecoder::Result& b)
    {
        return a.hasSample == b.hasSample
            && (! a.hasSample
                || (a.pose.w == b.pose.w && a.pose.x == b.pose.x && a.pose.y == b.pose.y && a.pose.z == b.pose.z));
    }

    // The time between two bytes, from a code: mostly back to back, sometimes a
    // quiet time, now and then long enough to settle the mode.
    double stepMs (std::uint8_t code)
    {
        switch (code & 0x07)
        {
            case 0:
            case 1:
            case 2:  return 0.0;
            case 3:  return 0.5;
            case 4:  return MrHeadTrackerDecoder::quietMs;
            case 5:  return 10.0;
            case 6:  return 0.25 * (code >> 3);
            default: return MrHeadTrackerDecoder::modeDecisionMs;
        }
    }
}

// Input: the mode setting, then pairs of a MIDI byte and a time step. The bytes go
// in one by one at their times, with a poll between some: every sample finite and
// within what 14 bits can say, a sample only when a high byte came or a burst went
// quiet, and the same samples whether the decoder reads the bytes itself or is
// handed the events of a stream it shares.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    const Mode modes[] = { Mode::automatic, Mode::quaternion, Mode::yawPitchRoll };
    const auto mode = modes[data[0] % 3];
    MrHeadTrackerDecoder decoder (mode), sharing (mode);
    MidiByteStream shared, watch;
    const auto top = 16383.0 / 8191.0 - 1.0;

    double now = 0.0, lastControllerMs = -1.0e9;

    for (std::size_t i = 1; i + 1 < size; i += 2)
    {
        const auto byte = data[i];
        now += stepMs (data[i + 1]);

        const auto quietBefore = now - lastControllerMs >= MrHeadTrackerDecoder::quietMs;
        const auto seen = watch.push (byte);
        const bool controller = seen.kind == MidiByteStream::Event::Kind::channel && seen.status == 0xb0;
        const bool high = controller && seen.data1 >= 16 && seen.data1 <= 19;

        const auto result = decoder.push (byte, now);
        check (same (result, sharing.fromEvent (shared.push (byte), now)), "the shared stream reads as the decoder's own");

        if (result.hasSample)
        {
            check (high || quietBefore, "a sample only at a high byte or after a quiet burst");
            check (finite (result.pose), "a sample is finite");

            if (decoder.getMode() == Mode::quaternion)
            {
                for (auto v : { result.pose.w, result.pose.x, result.pose.y, result.pose.z })
                    check (std::abs (v) <= top, "a quaternion's numbers are within 14 bits' reach");
            }
            else
            {
                const auto& q = result.pose;
                check (std::abs (q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z - 1.0) < 1e-9,
                       "three angles make a rotation");
            }
        }

        check (mode == Mode::automatic || decoder.getMode() == mode, "a mode set is kept");

        // The controllers the decoder counts: CC 16 to 19 and 48 to 51, the fourth
        // pair not in a yaw/pitch/roll mode set.
        const auto index = seen.data1 >= 48 ? seen.data1 - 48 : seen.data1 - 16;
        const bool counted = controller && ((seen.data1 >= 16 && seen.data1 <= 19) || (seen.data1 >= 48 && seen.data1 <= 51))
                          && ! (index == 3 && mode == Mode::yawPitchRoll);

        if (counted)
            lastControllerMs = now;

        if ((data[i + 1] & 0x80) != 0)
        {
            const auto polled = decoder.poll (now);
            check (same (polled, sharing.poll (now)), "a poll reads the same");

            if (polled.hasSample)
                check (finite (polled.pose), "a sample is finite");
        }
    }

    return 0;
}
