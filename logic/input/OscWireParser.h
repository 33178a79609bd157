#pragma once

#include "logic/input/TrackerEvent.h"

#include <optional>
#include <string_view>

/**
    The tracker's OSC, read from the bytes on the wire: what its addresses and
    arguments mean, and a reader of OSC 1.0 and 1.1 messages for what the OSC
    library does not read (float64, int64, true, false...). Pure functions of their
    arguments, so any thread may call them (the UDP input's thread, a fuzzer).
*/
namespace TrackerParser::OscWire
{
    /** The arguments of one message as far as the tracker input cares: the first
        four numbers, how many arguments there were, and whether all were numbers. */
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

    /** A message's meaning, whoever read it:
        - "/bridge/quat" with four numbers is a quaternion in the order the key gives;
        - "/bridge/ypr" with three numbers is yaw, pitch and roll in degrees, in the
          program's own convention;
        - "/bridge/reset", whatever its arguments, asks for a recentre;
        - "/bridge/calibrate", whatever its arguments, starts the mounting calibration.
        Addresses are compared exactly. Another argument count or type, or any other
        address, gives nothing.
    */
    Event interpret (std::string_view address, const Arguments& args, const InputKey& key);

    /** Bytes the OSC library could not parse, as OSC: a message, or a bundle whose
        first element is a message, with any OSC 1.0 or 1.1 arguments, read as
        interpret reads messages. Bytes that open as OSC does but do not read as it
        give an empty event (never someone else's format); nothing (not OSC) for
        the rest, which another format may read.
    */
    std::optional<Event> parse (const char* data, size_t size, const InputKey& key);

    /** Whom bytes no parser read were meant for, judged by the address of the first
        message they hold: malformed when it is one of the tracker's addresses or when
        they are not OSC at all, other for another program's OSC.
    */
    Datagram unread (const char* data, size_t size) noexcept;
}
