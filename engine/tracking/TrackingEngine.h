#pragma once

#include "engine/network/TrackerPort.h"
#include "logic/status/EngineStatus.h"
#include "engine/network/HostResolver.h"
#include "logic/orientation/Orientation.h"
#include "logic/output/OutputMessages.h"
#include "engine/network/OutputDestination.h"
#include "logic/output/OutputSettings.h"
#include "engine/serial/SerialReader.h"
#include "logic/input/DatagramDispatcher.h"
#include "engine/network/UdpSockets.h"
#include "logic/motion/MotionSettings.h"
#include "logic/motion/MountingCalibration.h"
#include "logic/path/PoseStages.h"

#include <juce_events/juce_events.h>
#include <juce_osc/juce_osc.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

/**
    The tracking engine. Takes orientation samples from the serial tracker or from UDP
    8888 (OSC, or opentrack's UDP output), each input on a thread of its own that sleeps
    until its bytes come, re-references them to the Reset pose, turns them into roll,
    pitch and yaw, maps each into its output range and sends the enabled OSC messages,
    to the main destination and to each extra receiver as its own settings say.

    Between the two, the pose stages shape the sample (PoseStages, which lists a
    sample's whole path: the mounting, smoothing, the Reset reference, the drift pull);
    then each destination's messages are made (OutputMessages) and its send-rate limit
    decides when they go.

    Threads: configuration, connecting and the getters run on the message thread;
    samples are processed on their input's thread (the serial port is SerialReader's,
    whose thread hands each line here); Reset comes from any. The
    output configuration is an immutable snapshot swapped atomically, so a sample never
    sees half of a change (the destination and the extra receivers' settings, rate
    limits and destinations are part of it); the input key, the reset mode and the
    results are atomics; the pose stages (the last sample, the reference, the motion
    stages) are behind one small lock; the output sockets and the rate limits'
    schedules are guarded, by one lock for all, against being replaced while they send.
    Host names are looked up on resolver threads, whose results come in under that same
    lock. A sample that a rate limit keeps for its slot is sent by the due sender, a
    thread of the engine's own that sleeps until the earliest slot, under that lock too.
    The status (getStatus) is put together on the message thread from its own state,
    the inputs' atomic counters and the destinations' states under that lock.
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
    using Clock = double (*)();

    /** [any thread] The engine's own clock: steady, in seconds. */
    static double steadyClock();

    /** [message thread] Replaces the clock the samples' arrival and the rate limits'
        slots are read from; tests give each sample its time with a clock of their own. */
    void setClock (Clock newClock);

    /** [message thread] The key the quaternion inputs (serial lines of four numbers,
        "/bridge/quat") are read with. Takes effect from the next line or message. */
    void setInputKey (const InputKey& key);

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

    /** What the mounting calibration is doing, for the window and the headless bridge. */
    struct CalibrationState
    {
        bool active = false;   // started and not yet cancelled
        CalibrationSteps::Step step = CalibrationSteps::Step::lookAhead;
        double nodDepthDegrees = 0.0;
        MountingCalibration::Result result;   // once step is finished
        int startCount = 0;    // bumped by each start, so a start from the tracker port is noticed
    };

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
    /** [message thread] Starts listening on UDP 8888 for "/bridge/quat", "/bridge/ypr",
        "/bridge/reset", "/bridge/calibrate" and opentrack's UDP datagrams
        (TrackerParser::readDatagram), read and processed on a thread of its own. The port is bound for this engine
        alone: returns false while any other socket (another instance of the
        program, say) holds it; getStatus then tries again every
        portRetryIntervalMs, so the port is taken once it is free, until
        stopOscInput. */
    bool startOscInput();

    /** How often OSC input tries again for UDP 8888 while another program holds it. */
    static constexpr int portRetryIntervalMs = 2000;

    /** [message thread] Stops listening; waits for the receiving thread to end and
        releases the port. */
    bool stopOscInput();

    //==============================================================================
    /** [message thread] Enumerates the serial ports and returns their names in table
        order, so a name's position in the list is the portIndex that opens it. A port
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

    /** [message thread] Connects the port at position portIndex of the last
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
    /** [message thread] What the engine is doing now, as one value: the input's state
        and activity, the destination's state and each extra receiver's, each from what
        the system answered to its last datagram. Meant to be called regularly (the
        window's display timer): each call also advances the rate measurement, tries
        again to open an output socket that could not be opened and, every
        portRetryIntervalMs, to bind UDP 8888 while another program holds it. */
    EngineStatus getStatus();

    /** [message thread] Position, in the last getPortNames list, of the port
        connectSerial() opens; the owner writes it directly. */
    int portIndex = -1;

private:
    //==============================================================================
    /** One destination as a sample sees it: its messages made ready from its settings,
        and the destination it sends to (whose address a lookup may still fill in, under
        senderLock). */
    struct Output
    {
        std::shared_ptr<const OutputMessages> messages;
        std::shared_ptr<OutputDestination> destination;
    };

    /** The output configuration, immutable once published: the main output and the
        extra receivers. */
    struct OutputConfig
    {
        Output main;
        std::vector<Output> receivers;
    };

    // The outputs' configuration (TrackingEngineOutputs.cpp).
    void publishConfig (std::shared_ptr<const OutputConfig> config);
    std::shared_ptr<OutputDestination> makeDestination (const juce::String& host, int port,
                                                        const OutputDestination* previous);
    void forEachDestination (const std::function<void (OutputDestination&)>& visit);

    // The sample path (TrackingEngine.cpp), then per destination its messages and its send
    // (TrackingEngineSend.cpp), now or at its slot (TrackingEngineDueSender.cpp).
    void feedCalibration (const Quaternion& sample, double now);
    void showAngles (const EulerAngles& angles, const MessageKinds::Values& mainValues) noexcept;
    void sendToEach (const OutputConfig& config, const OutputDestination::Pose& pose,
                     const MessageKinds::Values& mainValues, double now);
    void sendOutputs (const OutputMessages& messages, const OutputDestination& destination,
                      const MessageKinds::Values& values);
    void sendPose (const Output& output, const OutputDestination::Pose& pose);
    void sendWhenDue (double dueTime);
    void sendDue (const Output& output, double now, double& earliest);
    void startDueSender();
    void stopDueSender();
    void runDueSender();
    void send (const OscFloatMessage& message, const OutputDestination& destination, const float* values);

    // The serial reader's callbacks, on its thread (TrackingEngineSerial.cpp).
    void serialLineReceived (const std::string& line);
    void serialPortOpened();
    void datagramReceived (const char* data, size_t size);
    void handle (const TrackerParser::Event& event);

    //==============================================================================
    // Counts the openings of the port by the reader, so that getStatus (message thread)
    // starts measuring the activity afresh for a port reopened.
    // The activity counts at the last opening are stored before the count is bumped.
    std::atomic<std::uint32_t> serialReopenings { 0 };
    std::atomic<std::uint64_t> samplesAtOpening { 0 }, malformedAtOpening { 0 };
    std::uint32_t reopeningsMeasured = 0;   // message thread only

    // When OSC input last tried to bind UDP 8888; message thread only.
    double lastPortTryMs = 0.0;

    // Bumped by whichever thread processes samples; read by getStatus on the message thread.
    InputActivity inputActivity;
    InputActivity::Meter activityMeter;   // message thread only

    // Messages not sent because their address was rejected; bumped by the input thread.
    std::atomic<std::uint64_t> droppedForAddress { 0 };

    // The pose stages (mounting, smoothing, reference, drift pull): fed by the input
    // threads in processSample, reset by resetOrientation, which either thread may call,
    // and set by setMotion on the message thread; orientationLock guards them.
    juce::SpinLock orientationLock;
    PoseStages poseStages;

    // The calibration in progress: started from any thread, fed by the input threads,
    // read and cancelled on the message thread. calibrationLock guards all of it;
    // calibrationFed mirrors calibrating, so a sample takes the lock only while one runs.
    mutable std::mutex calibrationLock;
    CalibrationSteps calibrationSteps;
    bool calibrating = false;
    int calibrationStarts = 0;
    std::atomic<bool> calibrationFed { false };

    // Where the samples' times come from: set on the message thread, read by the
    // input threads and the due sender.
    std::atomic<Clock> clock { &TrackingEngine::steadyClock };

    // Written on the message thread, read by the input threads and by resetOrientation.
    std::atomic<InputKey> inputKey { InputKey() };
    std::atomic<bool> resetYawOnly { false };

    // Written by the input thread, read by the display timer.
    std::atomic<float> rollDegrees { 0.0f }, pitchDegrees { 0.0f }, yawDegrees { 0.0f };
    std::atomic<float> scaledRoll { 0.0f }, scaledPitch { 0.0f }, scaledYaw { 0.0f };

    // Replaced as a whole on the message thread, read once per sample by the input
    // thread (std::atomic_load / std::atomic_store).
    std::shared_ptr<const OutputConfig> outputConfig;

    // The output sockets and the buffer each message is encoded into. The input thread
    // sends while the message thread may reaim a destination and a resolver's thread
    // may deliver an address; one lock for the main destination and every receiver's.
    std::mutex senderLock;
    std::vector<char> sendBuffer;

    // The due sender: sends the poses the rate limits keep once their slots come. The
    // thread is started by the message thread with the first rate limit published and
    // joined in the destructor. It waits on dueWake under senderLock; the rest is
    // guarded by senderLock: whether it is to stop, the slot it sleeps until (so a
    // sample wakes it only for an earlier one), and a count bumped to wake it.
    std::thread dueSender;
    std::condition_variable dueWake;
    bool dueSenderStopping = false;
    double dueSenderWaitsUntil = std::numeric_limits<double>::infinity();
    std::uint64_t dueSenderWakes = 0;

    // How names are looked up and sockets opened, for destinations made later;
    // message thread only.
    OutputDestination::Options destinationOptions;

    // The inputs, started and stopped on the message thread. Last, so that their
    // threads, which process samples, stop before anything a sample touches goes.
    TrackerPort trackerPort;     // the UDP input
    SerialReader serialReader;   // the serial input; its callbacks run on its thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackingEngine)
};
