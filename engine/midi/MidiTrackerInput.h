#pragma once

#include "engine/midi/MidiDevices.h"
#include "logic/input/Ht1Decoder.h"
#include "logic/input/MidiByteStream.h"
#include "logic/input/MrHeadTrackerDecoder.h"
#include "logic/serial/SerialReconnect.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

/**
    A MIDI head tracker as the tracker input: Supperware's HT1 (system exclusive) or
    MrHeadTracker (control changes), read from one MIDI input device chosen by its
    name. The same bytes go to both decoders; a device speaks one or the other.

    It keeps the device wanted as the serial input keeps its port (SerialReconnect's
    rules): a device that goes away is opened again, found by its name, as soon as
    it is back; one resumed at start that is not there yet is waited for. At every
    opening the HT1's switch-on message (quaternions at its fastest rate) goes out
    through the output of the same name, when there is one; a device of another
    maker passes over a system exclusive message that is not its own.

    Threads: everything public is the message thread's. The device's thread delivers
    the bytes, decodes them and calls sampleReceived; poll may call it too, for a
    MrHeadTracker burst that went quiet. decodeLock keeps the two apart and makes
    disconnect final: after it returns nothing more is read or handed on.
*/
class MidiTrackerInput
{
public:
    struct Callbacks
    {
        /** Each sample, in this program's frame, not normalised; under the input's
            decoding lock, so never two at once. [the device's thread, or the message
            thread in poll] */
        std::function<void (const Quaternion&)> sampleReceived;
    };

    /** A steady clock in milliseconds. */
    using Clock = std::function<double()>;

    struct Status
    {
        SerialReconnect::State state = SerialReconnect::State::closed;
        juce::String deviceName, reason;

        /** A sample came since the device was last opened. */
        bool hadSample = false;

        /** Seconds since the last sample, or since the opening when none came. */
        double secondsSinceSample = 0.0;

        /** Totals since this input was made. */
        std::uint64_t samples = 0, dropped = 0;

        /** The HT1's switch-on went out at the last opening (an output of the same
            name was there and took it). */
        bool switchedOn = false;
    };

    /** [message thread] Nothing is opened until connect. The devices must outlive
        this input; it takes their change callback. */
    MidiTrackerInput (MidiDevices& devices, Callbacks callbacks, Clock clock = defaultClock());

    /** [message thread] Disconnects. */
    ~MidiTrackerInput();

    /** [message thread] The names of the input devices present. */
    juce::StringArray getDeviceNames();

    /** [message thread] Wants the input device of this name from now on; a device
        connected before is let go first. Tries to open it at once. keepTrying: a
        device that is not there is waited for (the saved input resumed at start);
        otherwise it is reported refused. False for an empty name. */
    bool connect (const juce::String& deviceName, bool keepTrying);

    /** [message thread] Closes the device and gives it up. Once this returns no
        byte of it is read and no sample handed on. */
    void disconnect();

    /** [message thread] The periodic work: a device lost or waited for is looked for
        when the system said ports changed or a retry is due, one that went away is
        noticed, and a MrHeadTracker burst that went quiet is taken. */
    void poll();

    /** [message thread] */
    Status getStatus() const;

    static Clock defaultClock();

private:
    void open();
    void close();
    void bytesReceived (const std::uint8_t* bytes, std::size_t size);
    bool isPresent (const juce::String& identifier);

    MidiDevices& devices;
    const Callbacks callbacks;
    const Clock clock;

    // The device wanted and its state: message thread only.
    SerialReconnect link;
    std::unique_ptr<MidiDevices::Input> input;
    std::unique_ptr<MidiDevices::Output> output;
    juce::String openIdentifier;
    bool switchedOn = false;
    double openedAtMs = 0.0;

    // Set by the devices' change callback, read by poll; both on the message thread,
    // atomic in case a system calls it elsewhere.
    std::atomic<bool> portsChanged { false };

    // The decoders and whether bytes are wanted: the device's thread decodes, poll
    // takes a quiet burst, connect and disconnect reset and stop. decodeLock guards
    // these four.
    std::mutex decodeLock;
    bool reading = false;
    MidiByteStream stream;
    MrHeadTrackerDecoder mrHeadTracker;

    // Written by the device's thread (under decodeLock), read by getStatus.
    std::atomic<std::uint64_t> samples { 0 }, dropped { 0 };
    std::atomic<double> lastSampleMs { 0.0 };
    std::atomic<bool> hadSample { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiTrackerInput)
};
