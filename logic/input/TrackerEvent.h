#pragma once

#include "logic/orientation/InputKey.h"

#include <string_view>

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
            counts it: OSC that gives nothing with a message at "/bridge/quat",
            "/bridge/ypr", "/bridge/reset", "/bridge/calibrate" or at an address a
            tracker app's entry reads, or bytes that are neither OSC nor opentrack's
            datagram (under four bytes too, but not an empty datagram). */
        bool malformed = false;

        /** Another program's OSC: no message of it is at an address the tracker
            input reads, or it holds no message (an empty bundle). Ignored, and
            counted apart from the malformed. */
        bool other = false;

        /** The tracker app's entry (its place in the table of forms) that read the
            event; -1 for the built-in addresses, opentrack and serial lines. */
        int form = -1;

        /** With other: the address of its first message, a view into the datagram's
            own bytes (valid only while they are); empty when it holds none. */
        std::string_view otherAddress;
    };
}
