#include "logic/input/MrHeadTrackerDecoder.h"

#include <cmath>

namespace
{
    // The firmware's own scale factors: w, x, y, z are sent as 8191 (q + 1), the
    // angles as (16384 / 2 pi) (a + pi).
    constexpr double quaternionScale = 8191.0;
    constexpr double radiansScale = 2607.594587617613379;
    constexpr double pi = 3.1415926536;   // as the firmware rounds it

    constexpr int firstHigh = 16, firstLow = 48;

    Quaternion about (double radians, int axis) noexcept
    {
        Quaternion q { std::cos (radians * 0.5), 0.0, 0.0, 0.0 };
        (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = std::sin (radians * 0.5);
        return q;
    }

    // The firmware's x forward, y left, z up, into this program's x right, y
    // forward, z up: a vector's (x, y, z) there is (-y, x, z) here, and so is a
    // rotation's axis.
    Quaternion toOurFrame (const Quaternion& q) noexcept
    {
        return { q.w, -q.y, q.x, q.z };
    }
}

MrHeadTrackerDecoder::MrHeadTrackerDecoder (Mode fixedMode) noexcept
    : fixed (fixedMode), mode (fixedMode)
{
}

MrHeadTrackerDecoder::Result MrHeadTrackerDecoder::push (std::uint8_t byte, double nowMs) noexcept
{
    return fromEvent (stream.push (byte), nowMs);
}

MrHeadTrackerDecoder::Result MrHeadTrackerDecoder::fromEvent (const MidiByteStream::Event& event, double nowMs) noexcept
{
    // Control changes on channel 1 only.
    if (event.kind == MidiByteStream::Event::Kind::channel && event.status == 0xb0)
        return controller (event.data1, event.data2, nowMs);

    return poll (nowMs);
}

MrHeadTrackerDecoder::Result MrHeadTrackerDecoder::controller (int number, int value, double nowMs) noexcept
{
    // A burst that went quiet before this event is taken before it counts.
    const auto quiet = poll (nowMs);

    int index = -1;
    bool high = false;

    if (number >= firstHigh && number < firstHigh + 4)
    {
        index = number - firstHigh;
        high = true;
    }
    else if (number >= firstLow && number < firstLow + 4)
    {
        index = number - firstLow;
    }
    else
    {
        return quiet;
    }

    if (index == 3 && mode != Mode::quaternion)
    {
        if (fixed == Mode::yawPitchRoll)
            return quiet;

        // Only the quaternion has a fourth number. The numbers already held were
        // its first three all along.
        mode = Mode::quaternion;
    }

    if (! hadTraffic)
    {
        hadTraffic = true;
        firstTrafficMs = nowMs;
    }

    lastEventMs = nowMs;
    auto& n = numbers[index];
    value &= 0x7f;

    if (! high)
    {
        n.pendingLow = value;
        return quiet;
    }

    n.value = (value << 7) | (n.pendingLow >= 0 ? n.pendingLow : (n.value & 0x7f));
    n.pendingLow = -1;
    n.known = true;
    n.changed = true;

    if (quiet.hasSample)
        return quiet;

    decideMode (nowMs);

    if (mode != Mode::automatic && setKnown() && wholeSetChanged())
        return take();

    return {};
}

MrHeadTrackerDecoder::Result MrHeadTrackerDecoder::poll (double nowMs) noexcept
{
    decideMode (nowMs);

    if (! hadTraffic || nowMs - lastEventMs < quietMs)
        return {};

    // The burst is over: a low byte whose high byte never came is forgotten.
    for (auto& n : numbers)
        n.pendingLow = -1;

    if (mode == Mode::automatic || ! anyChanged() || ! setKnown())
        return {};

    return take();
}

void MrHeadTrackerDecoder::reset() noexcept
{
    stream.reset();
    mode = fixed;

    for (auto& n : numbers)
        n = {};

    lastEventMs = firstTrafficMs = 0.0;
    hadTraffic = false;
}

bool MrHeadTrackerDecoder::wholeSetChanged() const noexcept
{
    for (int i = 0; i < setSize(); ++i)
        if (! numbers[i].changed)
            return false;

    return true;
}

bool MrHeadTrackerDecoder::anyChanged() const noexcept
{
    for (int i = 0; i < setSize(); ++i)
        if (numbers[i].changed)
            return true;

    return false;
}

bool MrHeadTrackerDecoder::setKnown() const noexcept
{
    for (int i = 0; i < setSize(); ++i)
        if (! numbers[i].known)
            return false;

    return true;
}

void MrHeadTrackerDecoder::decideMode (double nowMs) noexcept
{
    if (mode == Mode::automatic && hadTraffic && nowMs - firstTrafficMs >= modeDecisionMs)
        mode = Mode::yawPitchRoll;
}

MrHeadTrackerDecoder::Result MrHeadTrackerDecoder::take() noexcept
{
    Result result;
    result.hasSample = true;

    for (auto& n : numbers)
        n.changed = false;

    if (mode == Mode::quaternion)
    {
        result.pose = toOurFrame ({ numbers[0].value / quaternionScale - 1.0, numbers[1].value / quaternionScale - 1.0,
                                    numbers[2].value / quaternionScale - 1.0, numbers[3].value / quaternionScale - 1.0 });
        return result;
    }

    // Adafruit's imu::Quaternion::toEuler, which the firmware sends: the angle about
    // z, then about the turned y, then about the turned x.
    const auto aboutZ = numbers[0].value / radiansScale - pi;
    const auto aboutY = numbers[1].value / radiansScale - pi;
    const auto aboutX = numbers[2].value / radiansScale - pi;

    result.pose = toOurFrame (Orientation::multiply (Orientation::multiply (about (aboutZ, 2), about (aboutY, 1)),
                                                     about (aboutX, 0)));
    return result;
}
