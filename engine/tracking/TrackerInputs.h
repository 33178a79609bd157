#pragma once

#include "engine/midi/MidiTrackerInput.h"
#include "engine/network/SenderNames.h"
#include "engine/network/TrackerPort.h"
#include "engine/serial/SerialReader.h"
#include "logic/input/DatagramDispatcher.h"
#include "logic/input/TrackerAddresses.h"
#include "logic/input/TrackerForms.h"
#include "logic/status/EngineStatus.h"

#include <juce_core/juce_core.h>

#include <atomic>

/**
    The tracker's inputs and what they mean: the serial port (SerialReader lists,
    opens, keeps and reads it; its lines are read here with the input key), UDP 8888
    (TrackerPort reads it; each datagram goes to its format's parser, the dispatcher)
    and a MIDI head tracker (MidiTrackerInput, over the MIDI devices given).
    What they decode goes to the Listener: samples, Reset and calibration starts.

    It also counts what came (InputActivity) and measures it for the status: the meter
    advances in poll, once a tick, and the status reads its last reading.

    Threads: connecting, the port list, poll and the getters on the message thread;
    the listener is called on the input's thread (the serial reader's, the UDP
    input's, the MIDI device's, or the message thread in poll for a MIDI burst gone
    quiet), never after disconnectSerial, stopOscInput or disconnectMidi has returned.
*/
class TrackerInputs
{
public:
    /** What the inputs decode, on their own threads. */
    struct Listener
    {
        virtual ~Listener() = default;

        /** [an input's thread] A sample, the input key applied, not yet normalised. */
        virtual void trackerSample (const Quaternion& sample) = 0;

        /** [UDP input's thread] "/bridge/reset". */
        virtual void trackerReset() = 0;

        /** [UDP input's thread] "/bridge/calibrate". */
        virtual void trackerCalibrate() = 0;
    };

    /** [message thread] Nothing is read until an input starts. The listener must
        outlive the inputs. */
    explicit TrackerInputs (Listener& listener);

    /** [message thread] Closes the serial port and stops the UDP input. */
    ~TrackerInputs();

    /** [message thread] The key the quaternion inputs are read with, from the next
        line or message. */
    void setInputKey (const InputKey& key)   { inputKey.store (key); }

    /** [message thread] The tracker apps' forms the UDP input reads, from the next
        datagram (null: none). */
    void setTrackerForms (SharedTrackerForms forms);

    /** [any input's thread] Counts a sample that reached the pose path, or one dropped
        for having no direction. */
    void countSample() noexcept              { activity.countSample(); }
    /** [any input's thread] See countSample. */
    void countMalformed() noexcept           { activity.countMalformed(); }

    //==============================================================================
    /** [message thread] See TrackingEngine::startOscInput. */
    bool startOscInput();

    /** [message thread] Waits for the receiving thread to end and releases the port. */
    void stopOscInput();

    /** [message thread] See TrackingEngine::setTrackerPort. */
    void setOscPort (int port);

    /** [message thread] See TrackingEngine::setTrackerFrom. */
    void setSenders (const juce::String& list);

    /** [message thread] See TrackingEngine::setTrackerListenOn. */
    void setListenOn (bool loopbackOnly);

    /** How often OSC input tries again for its port while another program holds it. */
    static constexpr int portRetryIntervalMs = 2000;

    /** How often the host names of the senders' list are looked up again. */
    static constexpr int senderNamesRefreshMs = 30000;

    //==============================================================================
    /** [message thread] See TrackingEngine::getPortNames. */
    juce::StringArray getPortNames()                          { return serialReader.getPortNames(); }
    /** [message thread] See TrackingEngine::getPortLabels. */
    juce::StringArray getPortLabels() const                   { return serialReader.getPortLabels(); }
    /** [message thread] See TrackingEngine::findListedPort. */
    int findListedPort (const juce::String& name) const       { return serialReader.findListedPort (name); }

    /** [message thread] The position, in the last getPortNames list, of the port that
        connectSerial() opens; -1 for none. */
    void setPortIndex (int index) noexcept                    { portIndex = index; }
    /** [message thread] See setPortIndex. */
    int getPortIndex() const noexcept                         { return portIndex; }

    /** [message thread] Connects the port at getPortIndex, as connectSerial (name,
        false) does; false when the index is outside the last list. */
    bool connectSerial();

    /** [message thread] See TrackingEngine::connectSerial. */
    bool connectSerial (const juce::String& portName, bool keepTrying);

    /** [message thread] See TrackingEngine::disconnectSerial. */
    void disconnectSerial()                                   { serialReader.disconnect(); }

    /** [message thread] True while a port is wanted: opening, open, lost or waited for. */
    bool isSerialEngaged() const                              { return serialReader.isEngaged(); }

    //==============================================================================
    /** [message thread] See TrackingEngine::setMidiDevices. */
    void setMidiDevices (std::shared_ptr<MidiDevices> devices);

    /** [message thread] See TrackingEngine::getMidiDeviceNames. */
    juce::StringArray getMidiDeviceNames()                    { return midiInput->getDeviceNames(); }

    /** [message thread] See TrackingEngine::connectMidi. */
    bool connectMidi (const juce::String& deviceName, bool keepTrying);

    /** [message thread] See TrackingEngine::disconnectMidi. */
    void disconnectMidi()                                     { midiInput->disconnect(); }

    /** [message thread] True while a MIDI device is wanted: opening, open, lost or
        waited for. */
    bool isMidiEngaged() const;

    //==============================================================================
    /** [message thread] The periodic work, once a tick: a port reopened by the reader
        is measured afresh, the meter advances, and every portRetryIntervalMs UDP 8888
        is asked for again while another program holds it. */
    void poll (double nowMs);

    /** [message thread] The inputs' part of the status: which runs, their states and
        the activity as of the last poll. */
    void describe (EngineStatus& status) const;

private:
    void serialLineReceived (const std::string& line);
    void serialPortOpened();
    void datagramReceived (const char* data, size_t size);
    void sendersChanged();

    Listener& listener;

    // Written on the message thread, read by the input threads.
    std::atomic<InputKey> inputKey { InputKey() };

    // The apps' forms: replaced whole on the message thread, read by the UDP input's
    // thread through std::atomic_load (a table is never changed once made).
    SharedTrackerForms trackerForms = std::make_shared<const TrackerForms>();
    SharedTrackerForms formsShown = trackerForms;   // message thread only: names the app in describe

    // Bumped by whichever thread processes samples; read by poll on the message thread.
    InputActivity activity;
    InputActivity::Meter meter;          // message thread only
    InputActivity::Reading lastReading;  // message thread only: what the last poll read

    // Counts the openings of the port by the reader, so that poll (message thread)
    // starts measuring the activity afresh for a port reopened. The activity counts
    // at the last opening are stored before the count is bumped.
    std::atomic<std::uint32_t> serialReopenings { 0 };
    std::atomic<std::uint64_t> samplesAtOpening { 0 }, malformedAtOpening { 0 };
    std::uint32_t reopeningsMeasured = 0;   // message thread only

    double lastPortTryMs = 0.0;   // when the port was last asked for; message thread only
    int oscPort = TrackerAddresses::port;   // message thread only
    bool loopbackOnly = false;              // message thread only

    // The senders' list (message thread only): as set, read, the addresses its names
    // had at their last lookup, and the filter of them all that the UDP input's
    // thread has its own copy of.
    juce::String sendersText;
    SenderList sendersRead;
    std::vector<SenderFilter::Network> namesFound;
    juce::StringArray namesNotFound;   // the list's host names the last lookup found no address for
    SenderFilter allowed;
    SenderNames senderNames;
    double lastNamesLookUpMs = 0.0;
    int portIndex = -1;           // message thread only

    // The MIDI devices and the input over them: message thread only (the input
    // says how it shares its decoding with the device's thread). The devices
    // outlive the input.
    std::shared_ptr<MidiDevices> midiDevices;
    std::unique_ptr<MidiTrackerInput> midiInput;
    void makeMidiInput();

    // Last, so that their threads, which call the listener, stop first.
    TrackerPort trackerPort;     // the UDP input
    SerialReader serialReader;   // the serial input; its callbacks run on its thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackerInputs)
};
