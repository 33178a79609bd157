#pragma once

#include "logic/orientation/InputKey.h"

/**
    What the tracker parsers give: what one line, message or datagram asks the
    engine to do. Plain values, so any thread may make and read them.

    Everything malformed gives nothing rather than a guess: a wrong sample turns the
    listener's world, a dropped one is replaced by the next within milliseconds.
*/
namespace TrackerParser
{
    /** What one line, message or datagram asks the engine to do. */
    struct Event
    {
        enum class Kind
        {
            nothing,   // malformed, or not for the tracker input
            sample,    // process sample
            reset,     // recentre, as the Reset button does
            calibrate  // start the mounting calibration, as its button does
        };

        Kind kind = Kind::nothing;
        Quaternion sample;

        static Event sampleOf (const Quaternion& q) noexcept  { return { Kind::sample, q }; }
        static Event resetRequest() noexcept                  { return { Kind::reset, {} }; }
        static Event calibrationRequest() noexcept            { return { Kind::calibrate, {} }; }
    };

    /** What one datagram on the tracker port asks for. */
    struct Datagram
    {
        Event event;

        /** Meant for the tracker input but not something it reads, as the status
            counts it: OSC whose first message is at "/bridge/quat", "/bridge/ypr",
            "/bridge/reset" or "/bridge/calibrate" and that gives nothing, or bytes
            that are neither OSC nor opentrack's datagram (under four bytes too, but
            not an empty datagram). */
        bool malformed = false;

        /** Another program's OSC: its first message is at an address the tracker
            input does not read, or it holds no message (an empty bundle). Ignored,
            and counted apart from the malformed. */
        bool other = false;
    };
}
