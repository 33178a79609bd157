#pragma once

#include "logic/input/TrackerEvent.h"

#include <cstddef>
#include <optional>

/**
    opentrack's "UDP over network" output: six little-endian doubles x, y, z (cm,
    ignored), yaw, pitch, roll (degrees). Pure functions of their arguments, so any
    thread may call them (the UDP input's thread, a fuzzer).
*/
namespace TrackerParser
{
    /** The size of one opentrack UDP datagram. */
    inline constexpr size_t opentrackDatagramSize = 48;

    /** opentrack's head pose as a rotation in this program's frame. opentrack
        counts yaw positive to the right, pitch positive up and roll positive to the
        left, and composes them yaw first, then pitch, then roll. Its yaw and pitch
        therefore read here with the same sign and its roll with the opposite one
        (this program counts a tilt to the right positive).
    */
    Quaternion fromOpentrack (double yawDegrees, double pitchDegrees, double rollDegrees) noexcept;

    namespace Opentrack
    {
        /** A datagram of exactly opentrackDatagramSize bytes as opentrack's pose (see
            fromOpentrack); a value that is not finite drops it (an empty event).
            Nothing (not opentrack's) for any other size.
        */
        std::optional<Event> parse (const char* data, size_t size, const InputKey& key);
    }
}
