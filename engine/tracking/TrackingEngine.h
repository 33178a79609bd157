#pragma once

#include "engine/tracking/OutputBank.h"
#include "engine/tracking/PosePipeline.h"
#include "engine/tracking/TrackerInputs.h"
#include "logic/motion/MotionSettings.h"
#include "logic/output/OutputSettings.h"
#include "logic/status/EngineStatus.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

/**
    The tracking engine. Takes orientation samples from the serial tracker or from UDP
    8888 (OSC, or opentrack's UDP output), each input on a thread of its own that sleeps
    until its bytes come, re-references them to the Reset pose, turns them into roll,
    pitch and yaw, maps each into its output range and sends the enabled OSC messages,
    to the main destination and to each extra receiver as its own settings say.

    Three parts, composed, one after the other on a sample's way (PoseStages lists the
    whole path):
      - the inputs (TrackerInputs): the serial reader, the tracker port and what their
        bytes mean; they count what came;
      - the pose pipeline (PosePipeline): the calibration feed and the pose stages
        (mounting, smoothing, the Reset reference, the drift pull) under one lock;
      - the output bank (OutputBank): the destinations, the main output first, each with
        its messages, its socket and its rate limit, and the due sender.

    Threads: configuration, connecting, poll and the getters run on the message thread;
    samples are processed on their input's thread; Reset and the calibration's start
    come from any. Each part says how it shares its data; here only the three angles
    (atomics) are the engine's own. The periodic work (the rate meter, reopening output
    sockets, asking again for UDP 8888) is poll, once a tick; getStatus only reads.
*/
class TrackingEngine
{
public:
    /** [message thread] Starts with every output off and the sender aimed at an empty host. */
    TrackingEngine();

    /** [message thread] Closes the serial port, stops the OSC input, closes the sender. */
    ~TrackingEngine();

    //==============================================================================
    /** [any input's thread] Processes one tracker sample: normalises it, feeds a
        running mounting calibration, applies the mounting, smooths it, re-references
        it, applies the drift pull, updates the angles and sends the enabled messages to
        each destination its rate limit lets through now (keeping the pose for its slot
        otherwise). A sample without a direction (norm zero, infinite or not a number)
        is dropped: nothing is sent and the previous results and the stored sample stay.
        Its time is its arrival, read from the engine's clock (see setClock). */
    void processSample (const Quaternion& sample);

    /** [any thread] Makes the last valid sample, as mounted and before smoothing, the
        reference (the Reset pose), or only its heading when setResetYawOnly is on; the
        smoothing forgets its past and the drift pull's correction starts from zero, so
        the next sample reads the new reference without a swing. Nothing is recomputed
        or sent; the next sample uses the new reference. The Reset button and R key call
        it on the message thread, "/bridge/reset" on the UDP input's; the reference's
        lock orders it with the samples of either input. */
    void resetOrientation();

    /** Seconds on a monotonic clock, as the engine reads it. */
    using Clock = OutputBank::Clock;

    /** [any thread] The engine's own clock: steady, in seconds. */
    static double steadyClock();

    /** [message thread] Replaces the clock the samples' arrival and the rate limits'
        slots are read from; tests give each sample its time with a clock of their own. */
    void setClock (Clock newClock);

    /** [message thread] The key the quaternion inputs (serial lines of four numbers,
        "/bridge/quat") are read with. Takes effect from the next line or message. */
    void setInputKey (const InputKey& key);

    /** [message thread] The tracker apps' forms (trackers.xml) the tracker port reads
        besides its own addresses and opentrack, from the next datagram. */
    void setTrackerForms (SharedTrackerForms forms);

    /** [message thread] The user's own form (the settings' "custom"), read before every
        form of trackers.xml; none for no own form. */
    void setCustomTrackerForm (std::optional<TrackerForm> form);

    /** [message thread] When on, Reset re-references the heading alone: yaw reads zero
        afterwards while pitch and roll stay measured against gravity. */
    void setResetYawOnly (bool yawOnly);

    /** [any thread] The last angles, degrees: roll about Y, pitch about X, yaw about Z. */
    float getRoll() const noexcept;
    /** [any thread] See getRoll. */
    float getPitch() const noexcept;
    /** [any thread] See getRoll. */
    float getYaw() const noexcept;

    /** [any thread] The last angles mapped into their output ranges: the values sent. */
    float getScaledRoll() const noexcept;
    /** [any thread] See getScaledRoll. */
    float getScaledPitch() const noexcept;
    /** [any thread] See getScaledRoll. */
    float getScaledYaw() const noexcept;

    //==============================================================================
    /** [message thread] The outputs: the main one and the extra receivers, each
        described the same way, replacing the last ones. Every sample sends each
        destination the messages its own settings switch on (MessageKinds lists them),
        computed from the same sample and reference (a receiver whose settings equal
        the main output's sends bit for bit what the main output sends), over a socket
        of its own to its own host and port.

        All of it is published at once: a sample goes with all of the old outputs or
        all of the new, never the new messages to the old destination or the old ones
        to the new. An address the OSC library rejects skips only that message (the
        status names it); a bound that is not finite counts as 0, as an empty range
        field reads; the quaternion goes only with four entries in both its order and
        its signs, the combined message only with one of the orders "rpy", "ypr",
        "pry", "yrp", "ryp", "pyr".

        Destinations: the main output's socket is kept while its host and port stay as
        they were; a receiver aimed at the host and port of one in the last set takes
        that one's socket and the address found for it. So an unchanged destination is
        neither reopened nor looked up again. A numeric address takes effect at once; a
        name is looked up on the resolver's thread, so this never waits, and the last
        address found keeps serving until the lookup ends. A name that does not resolve
        sends nothing and is looked up again every few seconds; a name found is looked
        up again every 30 s, and soon after a datagram to it failed, so an address that
        changed is followed. Messages go to the address found without any further
        lookup. A receiver's rejected address or unresolved host touches only that
        receiver. getStatus reports the receivers in the order given here.

        Rate limits (OutputSettings::maxRate, each destination its own): at most that
        many message sets a second, always the newest sample, the last of a motion
        within one period after it stops; 0 (or anything not a positive number) sends
        every sample. A kept sample is scaled and encoded with the settings in force
        when it goes. */
    void setOutputs (const OutputSettings& main, const std::vector<OutputSettings>& receivers);

    /** [message thread] Replaces the name lookup (UdpSockets::resolve), the wait
        between tries of a name that did not resolve and the wait before a name found
        is looked up again, for the main destination and every receiver's; tests use a
        stand-in and shorter waits. */
    void setHostLookUp (HostResolver::LookUp lookUp,
                        int retryIntervalMs = HostResolver::defaultRetryIntervalMs,
                        int refreshIntervalMs = HostResolver::defaultRefreshIntervalMs);

    /** [message thread] Replaces how output sockets are opened
        (UdpSockets::openSendingSocket), for every destination's next opening; tests use
        a stand-in that fails as a system out of sockets does. */
    void setSocketOpener (std::function<UdpSockets::OpenedSocket()> openSocket);

    //==============================================================================
    /** [message thread] How every sample's motion is shaped before its angles are
        taken: the mounting (applied first, right after the input key), smoothing, and
        the drift pull (after the Reset reference). Takes effect from the next sample,
        all of it at once; with all off every sample passes through untouched. New
        smoothing numbers keep the filter's state (it starts afresh when switched on or
        when the mounting changes); the drift pull switched off forgets what it learned. */
    void setMotion (const MotionSettings& motion);

    /** [message thread] The motion plot's watch: while on, each sample's arrival time,
        its pose as the tracker sent it (the input key applied, normalised, before
        mounting and every other stage) and the pose sent are kept for readMotion. Off
        (the default), a sample costs one atomic load more. */
    void watchMotion (bool on);

    /** [message thread] Adds the samples kept since the last read to history; returns
        how many came. */
    std::size_t readMotion (MotionHistory& history);

    /** What the mounting calibration is doing, for the window and the headless bridge. */
    using CalibrationState = CalibrationFeed::State;

    /** [any thread] Starts the mounting calibration over at its first step: the next
        samples (after the input key, before any mounting) drive it while they keep
        flowing to the outputs as before. "/bridge/calibrate" on the tracker port
        calls it on the UDP input's thread. */
    void startCalibration();

    /** [message thread] Ends the calibration, whatever its step; its result is then
        forgotten (the caller stores a result it keeps through its settings). */
    void cancelCalibration();

    /** [message thread] The calibration's state now. */
    CalibrationState getCalibration() const;

    //==============================================================================
    /** [message thread] Starts listening on the tracker port (setTrackerPort) for "/bridge/quat", "/bridge/ypr",
        "/bridge/reset", "/bridge/calibrate" and opentrack's UDP datagrams
        (TrackerParser::readDatagram), read and processed on a thread of its own. The port is bound for this engine
        alone: returns false while any other socket (another instance of the
        program, say) holds it; poll then tries again every
        portRetryIntervalMs, so the port is taken once it is free, until
        stopOscInput. */
    bool startOscInput();

    /** How often OSC input tries again for its port while another program holds it. */
    static constexpr int portRetryIntervalMs = TrackerInputs::portRetryIntervalMs;

    /** [message thread] The UDP port startOscInput listens on (TrackerAddresses::port
        until set). A change while OSC input is on (listening, or waiting for a port
        another program holds) moves it: the old port is released, the new one bound. */
    void setTrackerPort (int port);

    /** [message thread] The senders the tracker port takes datagrams from: a
        trackerFrom list (SenderFilter::parse), empty for any. Datagrams from any other
        sender are counted (the status's "from elsewhere") and never read; host names
        are looked up on a thread of their own and again now and then. Takes effect
        without letting go of the port. */
    void setTrackerFrom (const juce::String& list);

    /** [message thread] True: the tracker port is bound to 127.0.0.1 alone, false: to
        every interface. A change while OSC input is on binds the port again. */
    void setTrackerListenOn (bool loopbackOnly);

    /** [message thread] Stops listening; waits for the receiving thread to end and
        releases the port. */
    bool stopOscInput();

    //==============================================================================
    /** [message thread] Enumerates the serial ports and returns their names in table
        order, so a name's position in the list is the port index (setPortIndex) that opens it. A port
        still open is closed first (enumerating rebuilds the table). */
    juce::StringArray getPortNames();

    /** [message thread] What a person reads for each port of the last getPortNames
        list, position for position: "Arduino Leonardo (ttyACM0)" for a port kept by
        its by-id link, else its name. */
    juce::StringArray getPortLabels() const;

    /** [message thread] The position in the last getPortNames list of the port known
        by this name: its listed name, or the kernel device's path of a port listed
        by its by-id link (what older settings files hold). -1 when none is. */
    int findListedPort (const juce::String& name) const;

    /** [message thread] Connects the port at position getPortIndex of the last
        getPortNames list, as connectSerial (name, false) does; false when the index
        is outside that list. */
    bool connectSerial();

    /** [message thread] Starts the reader of the port of this name (as getPortNames
        lists it), a thread that opens the port, then sleeps until bytes come and
        processes each line's sample as soon as it is whole; a port already connected
        is disconnected first. Returns at once, true when the port is now wanted
        (getStatus says "opening" until the first open ends); false when there is
        nothing to open (an empty name) or no thread to open it with, which getStatus
        reports as a refusal.

        The port is then kept: when it goes away (read error, end of file, unplugged)
        it is closed and reopened by its name as soon as it is back, looked for twice
        a second. keepTrying: a port that cannot be opened now is waited for the same
        way (resuming at start); otherwise the refusal is reported and that is all (a
        click on Connect). getStatus tells which. Opening, losing, looking for and
        reopening the port happen on the reader's thread: an open may take seconds
        without holding the message thread, and the message thread may be held for
        any time without holding the tracker. */
    bool connectSerial (const juce::String& portName, bool keepTrying);

    /** [message thread] Stops the reader, closes the port and gives up any wait for
        the port; harmless when not connected. Returns as soon as the reader has left
        its wait, without waiting for the port: an open in progress is left to end on
        its own thread, which then closes the port unread. */
    void disconnectSerial();

    /** [message thread] True while a port is wanted: opening, open, lost or waited for. */
    bool isSerialEngaged() const;

    //==============================================================================
    /** [message thread] The MIDI system the MIDI tracker input lists and opens its
        devices through (JuceMidiDevices in the programs); until given, none: no device
        is listed and none opens. A device connected before is let go. The engine
        keeps its share until it is replaced or the engine goes. */
    void setMidiDevices (std::shared_ptr<MidiDevices> devices);

    /** [message thread] The names of the MIDI input devices present now. */
    juce::StringArray getMidiDeviceNames();

    /** [message thread] Wants the MIDI input device of this name as the tracker (an
        HT1 or a MrHeadTracker, told apart by what it sends), kept as a serial port
        is: opened now when it is there, switched on (the HT1's switch-on through the
        output of the same name), reopened by its name when it comes back after going
        away; keepTrying: waited for when it is not there (the saved input resumed at
        start), otherwise refused. A device connected before is let go first. False
        for an empty name. Its samples go the way of every input's. */
    bool connectMidi (const juce::String& deviceName, bool keepTrying);

    /** [message thread] Closes the MIDI device and gives it up; once this returns
        nothing more of it is read. */
    void disconnectMidi();

    /** [message thread] True while a MIDI device is wanted: opening, open, lost or
        waited for. */
    bool isMidiEngaged() const;

    //==============================================================================
    /** [message thread] The periodic work, meant to be called once a tick (the window's
        display timer, the headless bridge's): advances the rate measurement, tries again
        to open an output socket that could not be opened and, every
        portRetryIntervalMs, to bind UDP 8888 while another program holds it. */
    void poll();

    /** [message thread] What the engine is doing now, as one value: the input's state
        and activity (as of the last poll), the destination's state and each extra
        receiver's, each from what the system answered to its last datagram. */
    EngineStatus getStatus() const;

    /** [message thread] The position, in the last getPortNames list, of the port that
        connectSerial() opens; -1 for none. */
    void setPortIndex (int index) noexcept   { inputs.setPortIndex (index); }

    /** [message thread] See setPortIndex. */
    int getPortIndex() const noexcept        { return inputs.getPortIndex(); }

private:
    // TrackerInputs::Listener, on the inputs' threads.
    struct InputEvents  : public TrackerInputs::Listener
    {
        explicit InputEvents (TrackingEngine& e)  : engine (e) {}
        void trackerSample (const Quaternion& sample) override   { engine.processSample (sample); }
        void trackerReset() override                             { engine.resetOrientation(); }
        void trackerCalibrate() override                         { engine.startCalibration(); }
        TrackingEngine& engine;
    };

    // Written by the input thread, read by the display timer.
    std::atomic<float> rollDegrees { 0.0f }, pitchDegrees { 0.0f }, yawDegrees { 0.0f };

    PosePipeline pipeline;
    OutputBank bank;

    // The two halves of the forms' table, kept to make it again when either changes.
    // [message thread]
    SharedTrackerForms fileTrackerForms;
    std::optional<TrackerForm> customTrackerForm;
    void handTrackerFormsOver();

    // Last, so that the input threads, which process samples, stop before anything a
    // sample touches goes.
    InputEvents inputEvents { *this };
    TrackerInputs inputs { inputEvents };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackingEngine)
};
