#pragma once

#include "logic/input/MidiByteStream.h"
#include "logic/orientation/Orientation.h"

#include <cstddef>
#include <cstdint>

/**
    Supperware's Head Tracker 1 over MIDI: its orientation messages read from the
    device's bytes. The tracker sends system exclusive messages F0 00 21 42 ... F7
    (Supperware's manufacturer id); message 40h carries the head's orientation, as
    yaw, pitch and roll in radians (parameter 0), a quaternion (parameter 1) or a
    rotation matrix (parameter 2), each number 14 bits of two's complement in two
    7-bit bytes, high first, in units of 1/2048.

    The tracker's frame is this program's: x right, y forward, z up, right-handed
    (Supperware's own head drawing puts the nose on +y and the top of the head on
    +z). Its quaternion is taken as it is. Its yaw turns the head left for a
    positive angle, so it reads here negated; its pitch (nose up) and roll (right
    ear down) have this program's signs. See resources/README.md.

    [any thread] (one thread at a time; no lock, nothing allocated)
*/
class Ht1Decoder
{
public:
    /** Why a message gave no sample. */
    enum class Drop
    {
        cutShort,           // a status byte ended it before its F7
        wrongManufacturer,  // not Supperware's id 00 21 42
        unknownMessage,     // Supperware's, but not an orientation (readback answers and the rest)
        badLength           // an orientation message, or one too short to be any, of the wrong size
    };

    struct Result
    {
        enum class Kind
        {
            nothing,  // the byte completed no system exclusive message
            sample,
            dropped
        };

        Kind kind = Kind::nothing;
        Quaternion pose;              // sample: in this program's frame, not normalised
        Drop reason = Drop::cutShort; // dropped

        static Result sampleOf (const Quaternion& q) noexcept  { return { Kind::sample, q, Drop::cutShort }; }
        static Result droppedFor (Drop why) noexcept           { return { Kind::dropped, {}, why }; }
    };

    /** Takes the next byte the device sent. Channel messages (with running status)
        and real-time bytes between or inside the tracker's messages are passed over. */
    Result push (std::uint8_t byte) noexcept;

    /** What one event of a MIDI byte stream means to the tracker input: for a reader
        that hands the same stream to several decoders. */
    static Result fromEvent (const MidiByteStream::Event& event) noexcept;

    /** One system exclusive message, its body between F0 and F7. */
    static Result readSysEx (const std::uint8_t* body, std::size_t size) noexcept;

    /** Forgets a message under way, as for a device opened again. */
    void reset() noexcept   { stream.reset(); }

private:
    MidiByteStream stream;
};
