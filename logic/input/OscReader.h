#pragma once

#include "logic/input/TrackerEvent.h"

class TrackerForms;

#include <cstddef>
#include <optional>
#include <string_view>

/**
    OSC 1.0 read in place from a datagram's bytes, and what the tracker's messages
    mean. Views into the caller's bytes: nothing is copied or allocated, so the UDP
    input's thread reads with them, and any thread may (a test, a fuzzer).

    What is read is what a correct OSC sender writes: a message (address, type tags,
    arguments, each zero-padded to four bytes; a message without arguments may leave
    its type tags out, as older senders do) or a bundle ("#bundle", a time tag, then
    elements, each a size and a message or bundle of that size). Argument types are
    OSC 1.0's and the common extensions (int32, float32, string, blob, int64, time
    tag, float64, symbol, char, colour, MIDI, true, false, nil, impulse, arrays). An
    unknown type tag, a string without its zero or padding, an argument or element
    running past its end, or bytes left over make the packet malformed.
*/
namespace TrackerParser::Osc
{
    /** One argument of a message read whole: its type tag and where its bytes start. */
    class Argument
    {
    public:
        Argument (char typeTag, const char* bytes) noexcept  : tag (typeTag), data (bytes) {}

        char typeTag() const noexcept  { return tag; }

        /** An int32, float32 or float64 argument's value; nothing for any other type. */
        std::optional<double> number() const noexcept;

        /** How many bytes the argument takes, its padding included, of the bytes
            left in its message. */
        size_t size (size_t available) const noexcept;

    private:
        char tag;
        const char* data;
    };

    /** Steps through a message's arguments in order. */
    class ArgumentIterator
    {
    public:
        ArgumentIterator (const char* typeTag, const char* bytes, const char* messageEnd) noexcept
            : tag (typeTag), data (bytes), end (messageEnd)
        {
        }

        Argument operator*() const noexcept  { return { *tag, data }; }

        ArgumentIterator& operator++() noexcept
        {
            data += Argument (*tag, data).size ((size_t) (end - data));
            ++tag;
            return *this;
        }

        bool operator== (const ArgumentIterator& other) const noexcept  { return tag == other.tag; }
        bool operator!= (const ArgumentIterator& other) const noexcept  { return tag != other.tag; }

    private:
        const char* tag;
        const char* data;
        const char* end;
    };

    /** One message, checked whole when it is read: every argument is there. */
    class Message
    {
    public:
        /** The bytes as exactly one message; nothing when they are not one. */
        static std::optional<Message> read (const char* data, size_t size) noexcept;

        std::string_view address() const noexcept        { return addressPattern; }

        /** The type tags without their leading comma, one an argument. */
        std::string_view typeTags() const noexcept       { return tags; }

        size_t size() const noexcept                     { return tags.size(); }
        ArgumentIterator begin() const noexcept          { return { tags.data(), arguments, messageEnd }; }
        ArgumentIterator end() const noexcept            { return { tags.data() + tags.size(), messageEnd, messageEnd }; }

    private:
        Message (std::string_view a, std::string_view t, const char* args, const char* e) noexcept
            : addressPattern (a), tags (t), arguments (args), messageEnd (e)
        {
        }

        std::string_view addressPattern, tags;
        const char* arguments;
        const char* messageEnd;
    };

    /** A datagram read as one OSC packet. A bundle is read by its first element: the
        elements' sizes must fill it exactly, and the first one is read whole (through
        nested bundles' first elements); the others are another receiver's business.
    */
    struct Packet
    {
        bool wellFormed = false;

        /** The first message the packet holds: the datagram's own, or its bundle's
            first element's, through nested bundles. Nothing for a bundle that holds
            no message (empty) or for malformed bytes. */
        std::optional<Message> firstMessage;

        /** Whether that message is inside a bundle nested in the first. */
        bool nested = false;

        static Packet read (const char* data, size_t size) noexcept;
    };

    /** A message's meaning for the tracker input:
        - "/bridge/quat" with four numbers is a quaternion in the order the key gives;
        - "/bridge/ypr" with three numbers is yaw, pitch and roll in degrees, in the
          program's own convention;
        - "/bridge/reset", whatever its arguments, asks for a recentre;
        - "/bridge/calibrate", whatever its arguments, starts the mounting calibration.
        Numbers are int32, float32 and float64, each taken at its value. Addresses are
        compared byte for byte. Another argument count or type, or any other address,
        gives nothing.
    */
    Event interpret (const Message& message, const InputKey& key) noexcept;

    /** Whether an address is one the tracker input reads. */
    bool isTrackerAddress (std::string_view address) noexcept;

    /** A well-formed OSC packet as the tracker input reads it: a message by its
        meaning (the built-in addresses first, then the first entry of forms whose
        pattern matches its address), a bundle by each message it holds directly, in
        order, the first that gives an event winning (a bundle nested in it is not
        read). What gives no event is malformed when one of its messages (or its
        first, through nested bundles) is at an address the tracker input reads, and
        other otherwise (another program's, or an empty bundle). Nothing for bytes
        that are not a well-formed packet. forms may be null: the built-in addresses
        alone.
    */
    std::optional<Datagram> read (const char* data, size_t size, const InputKey& key,
                                  const TrackerForms* forms = nullptr) noexcept;

    /** Whether bytes open as an OSC packet does: a bundle's tag, or an address (a
        slash, bytes up to a zero, zero padding to four) and then the type tags' comma.
        Six doubles open with a slash once in 256 datagrams, so the slash alone would
        drop opentrack's samples; the whole opening, practically never.
    */
    bool opensAsOsc (const char* data, size_t size) noexcept;

    /** Whom bytes that no format read were meant for, judged by the address of the
        first message they begin with (through bundle headers, up to its zero byte):
        malformed when it is an address the tracker input reads (isReadAddress) or when they do not begin
        as OSC at all, other for another program's OSC. The rest need not be readable.
    */
    Datagram unread (const char* data, size_t size, const TrackerForms* forms = nullptr) noexcept;

    /** Whether the tracker input reads an address: a built-in one, or one an entry of
        forms (which may be null) matches. */
    bool isReadAddress (std::string_view address, const TrackerForms* forms) noexcept;
}
