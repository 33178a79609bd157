#pragma once

#include "logic/orientation/InputKey.h"

#include <juce_osc/juce_osc.h>

#include <optional>
#include <string_view>

/**
    What trackers send, read into samples: serial text lines, OSC messages and
    opentrack's UDP datagrams. Pure functions of their arguments, so any thread may
    call them (the serial reader's thread, the UDP input's, a fuzzer).

    Everything malformed gives nothing rather than a guess: a wrong sample turns the
    listener's world, a dropped one is replaced by the next within milliseconds.
*/
namespace TrackerInput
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

    /** One serial text line (without its line end) as a sample.

        The text ends at its first zero byte. Fields are separated by commas or
        semicolons, or, in a line with neither, by runs of spaces and tabs; blanks
        around a field are ignored. Each field must be one whole number (see
        readNumber), read as a float as the tracker printed it. Four fields are a
        quaternion in the order the key gives; three are yaw, pitch and roll in
        degrees, in the program's own convention (Orientation::fromEulerAngles). Any
        other count, an empty field or a field that is not a number gives nothing.
        Four comma-separated numbers with the default key give exactly the sample
        the first release read from them.
    */
    std::optional<Quaternion> parseSerialLine (std::string_view line, const InputKey& key);

    /** A field that is exactly one decimal number: an optional sign, digits with an
        optional "." and fraction (at least one digit in all), and an optional
        exponent of at most four significant digits; no blanks, no "inf" or "nan".
        Its value is what juce::String::getDoubleValue reads from it. Nothing for
        any other text.
    */
    std::optional<double> readNumber (std::string_view field);

    /** A message the OSC library parsed:
        - "/bridge/quat" with four numbers (int32, float32 or float64, each taken at
          its value) is a quaternion in the order the key gives;
        - "/bridge/ypr" with three numbers is yaw, pitch and roll in degrees, in the
          program's own convention;
        - "/bridge/reset", whatever its arguments, asks for a recentre;
        - "/bridge/calibrate", whatever its arguments, starts the mounting calibration.
        Addresses are compared exactly. Another argument count or type, or any other
        address, gives nothing.
    */
    Event readOscMessage (const juce::OSCMessage& message, const InputKey& key);

    /** A bundle is read as its first element, when that is a message. */
    Event readOscBundle (const juce::OSCBundle& bundle, const InputKey& key);

    /** A datagram the OSC library could not parse. It may still be OSC the library
        does not know: a message (or a bundle whose first element is a message) with
        float64 or other OSC 1.1 arguments, read as readOscMessage reads messages.
        Otherwise, a datagram of exactly 48 bytes that does not begin as OSC does
        (with "/" or "#bundle") is opentrack's "UDP over network" output: six
        little-endian doubles x, y, z (cm, ignored), yaw, pitch, roll (degrees, see
        fromOpentrack); a value that is not finite drops it.
    */
    Event readUnparsedDatagram (const char* data, size_t size, const InputKey& key);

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

    /** One datagram from UDP 8888, whatever it holds, read without allocating:
        - OSC as the OSC library reads it (juce::OSCReceiver, which the program
          used to receive with), to the last quirk: a datagram under four bytes
          is dropped unread, "/" is trimmed off the end of an address, argument
          types are int32, float32, string, blob and colour only; what it reads
          is then taken as readOscMessage and readOscBundle take it;
        - anything the library rejects as readUnparsedDatagram reads it.
        So every datagram means what it meant before, except those that made the
        library fail outright (a stray byte 0xAF in an address), which now read as
        anything else the library does not accept, and 48 bytes that begin as OSC,
        which are never opentrack's. Whatever gives no event is malformed or other
        (see Datagram).
    */
    Datagram readDatagram (const char* data, size_t size, const InputKey& key);

    /** The size of one opentrack UDP datagram. */
    inline constexpr size_t opentrackDatagramSize = 48;

    /** opentrack's head pose as a rotation in this program's frame. opentrack
        counts yaw positive to the right, pitch positive up and roll positive to the
        left, and composes them yaw first, then pitch, then roll. Its yaw and pitch
        therefore read here with the same sign and its roll with the opposite one
        (this program counts a tilt to the right positive).
    */
    Quaternion fromOpentrack (double yawDegrees, double pitchDegrees, double rollDegrees) noexcept;
}
