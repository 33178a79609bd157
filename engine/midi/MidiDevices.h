#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/**
    The MIDI system as the tracker input sees it: the ports listed by name and
    identifier, an input opened with a callback for its bytes, the matching output
    to send to, and a word when ports come or go. JuceMidiDevices is the system's
    (through juce_audio_devices); the tests have a fake of their own, so the input's
    rules are tested without a MIDI system.

    Threads: listing, opening, closing and the change callback are the message
    thread's. An open input calls its bytes callback on the system's thread for it.
*/
class MidiDevices
{
public:
    /** One port as the system lists it: a name a person reads, which a device keeps
        from one plugging to the next, and the system's identifier for this plugging. */
    struct PortInfo
    {
        juce::String name, identifier;

        bool operator== (const PortInfo& other) const noexcept
        {
            return name == other.name && identifier == other.identifier;
        }
    };

    /** The bytes an open input received: one or more whole messages, or any piece
        of the stream (real-time bytes included); valid only during the call.
        [the input's own thread] */
    using BytesCallback = std::function<void (const std::uint8_t* bytes, std::size_t size)>;

    /** An open input, read while it is held. Destroying it closes the port; once its
        destructor returns, no call of its callback is under way or to come. */
    class Input
    {
    public:
        virtual ~Input() = default;
    };

    /** An open output. */
    class Output
    {
    public:
        virtual ~Output() = default;

        /** Sends one or more whole messages at once. False when the system refused. */
        virtual bool send (const std::uint8_t* bytes, std::size_t size) = 0;
    };

    virtual ~MidiDevices() = default;

    /** The inputs and outputs present now. */
    virtual std::vector<PortInfo> listInputs() = 0;
    virtual std::vector<PortInfo> listOutputs() = 0;

    /** Opens and starts the input of this identifier; null with the system's reason
        in error when it cannot. The callback must stay callable until the input is
        destroyed. */
    virtual std::unique_ptr<Input> openInput (const juce::String& identifier, BytesCallback callback,
                                              juce::String& error) = 0;

    /** Opens the output of this identifier; null with the system's reason in error
        when it cannot. */
    virtual std::unique_ptr<Output> openOutput (const juce::String& identifier, juce::String& error) = 0;

    /** Called, on the message thread, after ports came or went; an empty function
        stops the calls. */
    virtual void setChangeCallback (std::function<void()> callback) = 0;
};
