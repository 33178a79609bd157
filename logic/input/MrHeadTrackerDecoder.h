#pragma once

#include "logic/input/MidiByteStream.h"
#include "logic/orientation/Orientation.h"

#include <cstdint>

/**
    MrHeadTracker (IEM's DIY tracker on a Teensy with a BNO055) over MIDI: its
    orientation read from control changes on channel 1. Each number is 14 bits, its
    high 7 on CC 16 to 19 and its low 7 on CC 48 to 51; the firmware sends a number
    only when it changed, low byte first. In quaternion mode CC 16 to 19 carry w, x,
    y, z, each v / 8191 - 1; in yaw/pitch/roll mode CC 16 to 18 carry the angles
    about the tracker's z, y and x (applied in that order), each v / 2607.5946 - pi
    radians.

    The firmware's frame, set by its calibration, is x forward, y left, z up; this
    program's is x right, y forward, z up, so a pose's axes are turned a quarter
    about z on the way in (see resources/README.md).

    A sample is made only from a whole set: when every number of the set has come
    again since the last sample, or when a burst that changed only some of them has
    gone quiet for quietMs. A number is changed by its high byte; a low byte alone
    waits for it and is forgotten when the burst goes quiet without it.

    Which mode the tracker is in shows in the controllers: CC 19 and 51 come only in
    quaternion mode. Until one comes, or until yaw/pitch/roll traffic has gone on
    for modeDecisionMs without one, nothing is taken; a setting can fix the mode.

    Times are milliseconds on a steady clock of the caller's choice, given with each
    call; the decoder reads no clock.
    [any thread] (one thread at a time; no lock, nothing allocated)
*/
class MrHeadTrackerDecoder
{
public:
    enum class Mode
    {
        automatic,      // told apart by the controllers that come
        quaternion,
        yawPitchRoll
    };

    /** How long a burst must be quiet before the numbers it changed are taken. The
        firmware sends one pass's numbers back to back. */
    static constexpr double quietMs = 4.0;

    /** How long yaw/pitch/roll traffic must go on, without CC 19 or 51, before the
        automatic mode takes it for yaw/pitch/roll rather than a quaternion whose z
        has not changed. */
    static constexpr double modeDecisionMs = 1000.0;

    struct Result
    {
        bool hasSample = false;
        Quaternion pose;   // in this program's frame, not normalised
    };

    explicit MrHeadTrackerDecoder (Mode fixedMode = Mode::automatic) noexcept;

    /** Takes the next byte the device sent, at nowMs. */
    Result push (std::uint8_t byte, double nowMs) noexcept;

    /** What one event of a MIDI byte stream means: for a reader that hands the same
        stream to several decoders. */
    Result fromEvent (const MidiByteStream::Event& event, double nowMs) noexcept;

    /** One control change on channel 1 (controller and value 0 to 127), at nowMs. */
    Result controller (int number, int value, double nowMs) noexcept;

    /** Time passing without input: takes a burst that has gone quiet. */
    Result poll (double nowMs) noexcept;

    /** The mode in force: automatic until the controllers have told. */
    Mode getMode() const noexcept   { return mode; }

    /** Forgets everything received, as for a device opened again. */
    void reset() noexcept;

private:
    struct Number
    {
        int value = 0;        // 14 bits
        int pendingLow = -1;  // a low byte waiting for its high byte
        bool known = false;
        bool changed = false; // since the last sample
    };

    int setSize() const noexcept   { return mode == Mode::quaternion ? 4 : 3; }
    bool wholeSetChanged() const noexcept;
    bool anyChanged() const noexcept;
    bool setKnown() const noexcept;
    Result take() noexcept;
    void decideMode (double nowMs) noexcept;

    MidiByteStream stream;
    const Mode fixed;
    Mode mode;
    Number numbers[4];
    double lastEventMs = 0.0;
    double firstTrafficMs = 0.0;
    bool hadTraffic = false;
};
