#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/**
    MIDI bytes cut into messages, in any chunking: channel messages (running status
    kept), system exclusive messages, and what interrupts them. Real-time bytes
    (F8 to FF) may come between any two bytes, inside a message too; they are passed
    over and change nothing. System common messages end running status, as MIDI 1.0
    says.

    One byte in, at most one message out; nothing is allocated. A system exclusive
    message is kept in a buffer of a fixed size: a longer one is reported too long at
    its end and its bytes are not kept.

    [any thread] (one thread at a time; no lock)
*/
class MidiByteStream
{
public:
    /** The longest system exclusive body kept (the bytes between F0 and F7). */
    static constexpr std::size_t maxSysExBody = 64;

    struct Event
    {
        enum class Kind
        {
            nothing,        // the byte completed nothing
            channel,        // a channel message: status, data1 and (for three-byte kinds) data2
            sysEx,          // a whole system exclusive message, body between F0 and F7
            sysExCutShort,  // a system exclusive message ended by another status byte or F0
            sysExTooLong    // a system exclusive message longer than maxSysExBody
        };

        Kind kind = Kind::nothing;
        std::uint8_t status = 0, data1 = 0, data2 = 0;

        /** For sysEx: the body, valid until the next byte is pushed; its size for
            sysEx, sysExCutShort and sysExTooLong. */
        const std::uint8_t* body = nullptr;
        std::size_t bodySize = 0;
    };

    /** Takes the next byte of the stream. */
    Event push (std::uint8_t byte) noexcept;

    /** Forgets any message under way and running status, as for a new device. */
    void reset() noexcept;

private:
    Event statusByte (std::uint8_t byte) noexcept;
    Event dataByte (std::uint8_t byte) noexcept;

    std::array<std::uint8_t, maxSysExBody> body {};
    std::size_t bodySize = 0;
    bool inSysEx = false;

    std::uint8_t runningStatus = 0;   // 0 when none
    std::uint8_t data[2] {};
    int dataCount = 0;
};
