#pragma once

#include "logic/status/InputActivity.h"
#include "logic/serial/SerialReconnect.h"

#include <vector>

/**
    What the engine is doing, as one plain value: which input runs and how, how
    busy it is, and whether each output reaches its destination. TrackingEngine::getStatus
    makes one on the message thread; after that it is a copy like any other and can
    go to any thread.
*/
struct EngineStatus
{
    //==============================================================================
    enum class Input
    {
        none,
        osc,
        serial,
        midi
    };

    enum class OscInput
    {
        off,
        listening,
        portInUse   // the bind failed: another socket holds the port
    };

    Input input = Input::none;

    OscInput osc = OscInput::off;
    int oscPort = 0;
    bool oscLoopbackOnly = false;   // the port is bound to 127.0.0.1 alone (trackerListenOn)
    juce::StringArray sendersNotFound;  // trackerFrom's host names no address was found for

    SerialReconnect::State serial = SerialReconnect::State::closed;
    juce::String serialPort;     // the port wanted or open
    juce::String serialReason;   // the system's word for the last refusal or loss
    bool serialInStep = false;   // the open port's lines are found (SerialReader::Status::inStep)

    SerialReconnect::State midi = SerialReconnect::State::closed;   // a MIDI tracker, kept as a serial port is
    juce::String midiDevice;      // the MIDI input device wanted or open, by name
    juce::String midiReason;      // the system's word for the last refusal
    bool midiSwitchedOn = false;  // the HT1's switch-on went out at the last opening

    /** How busy the running input is, since it started. */
    InputActivity::Reading activity;

    /** With OSC input: the tracker app whose form (trackers.xml) read the last sample;
        empty for the built-in addresses, opentrack, or none yet. */
    juce::String trackerApp;

    /** With OSC input: the first few addresses of other programs' messages since it
        started (InputActivity::maxAddressesKept), for writing an entry. */
    juce::StringArray otherAddresses;

    //==============================================================================
    enum class Output
    {
        noHost,        // the host field is empty
        invalidPort,   // not 1 to 65535
        lookingUp,     // the first lookup of a name is running: nothing to send to yet
        hostNotFound,  // the name did not resolve; it is tried again every few seconds
        noSocket,      // the system gave no socket to send from (failure says why); tried again
        notSent,       // the system refused the last datagram (failure says why)
        sending        // the last datagram left
    };

    /** One destination's state: the main output's and each extra receiver's alike. */
    struct Destination
    {
        Output output = Output::noHost;
        juce::String host;
        int port = 0;

        /** With noSocket or notSent: the system's words for it ("Network is unreachable"). */
        juce::String failure;

        /** While sending: a lookup of a new host name runs, and the last good address
            serves meanwhile.
        */
        bool lookupRunning = false;

        /** True when at least one message is switched on. */
        bool anyMessageOn = false;

        /** The addresses of switched-on messages that the OSC library rejects; those
            messages are never sent.
        */
        juce::StringArray rejectedAddresses;
    };

    /** The main output: the engine's first destination. */
    Destination main;

    /** The extra receivers, in the order the engine was given them. */
    std::vector<Destination> receivers;

    /** Messages not sent, since the engine was made, because their address was
        rejected (by any output, extra receivers included). */
    std::uint64_t droppedForAddress = 0;
};

/**
    The words for an EngineStatus: short ones for the window's section title bars,
    full lines for the headless bridge's log. Plain functions: [any thread].
*/
namespace StatusText
{
    /** Whether a short text reports that all is well or asks for attention. */
    enum class Tone
    {
        fine,
        attention
    };

    struct Short
    {
        juce::String text;
        Tone tone = Tone::fine;

        bool operator== (const Short& other) const  { return text == other.text && tone == other.tone; }
        bool operator!= (const Short& other) const  { return ! operator== (other); }
    };

    /** A port silent this long is reported (and left open). */
    inline constexpr double silentAfterSeconds = 3.0;

    /** For the "Input Configuration" bar: "100 Hz", "port 8888 in use",
        "no data for 3 s", "other messages only", "lost: waiting for /dev/ttyACM0" ...
        A long port path is cut to the device's name.
    */
    Short input (const EngineStatus&);

    /** For the "Output Configuration" bar: "sending", "host not found",
        "not sent: Network is unreachable" ... */
    Short output (const EngineStatus&);

    /** For an extra receiver's row, in the same words as the main output's. */
    Short receiver (const EngineStatus::Destination&);

    /** The input's state as one log line. It leaves out what changes by itself (the
        rate, the seconds of silence), so a new line means a new state.
    */
    juce::String inputLine (const EngineStatus&);

    /** The output's state as one log line, in the same way. */
    juce::String outputLine (const EngineStatus&);

    /** An extra receiver's state as one log line, in the same way; name says which
        ("receiver 2"). */
    juce::String receiverLine (const EngineStatus::Destination&, const juce::String& name);

    /** The running numbers as one log line: rate, malformed samples, other programs'
        messages (once there were any), last sample. */
    juce::String rateLine (const EngineStatus&);

    /** The tracker's port as the texts above name it: "8888", or "127.0.0.1:8888"
        while it listens on loopback alone. */
    juce::String trackerPort (const EngineStatus&);
}
