#include "engine/bridge/Bridge.h"

#include "logic/output/OscFormat.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

Bridge::Bridge()
{
    static_assert (std::atomic<InputKey>::is_always_lock_free, "the inputs read the key on every sample");

    auto config = std::make_shared<OutputConfig>();
    config->main = { std::make_shared<const OutputMessages> (OutputSettings()), makeDestination ({}, 0, nullptr) };
    outputConfig = std::move (config);
}

Bridge::~Bridge()
{
    disconnectSerial();

    stopOscInput();

    // No sample runs now, and no kept one is sent after this. The destinations go
    // before senderLock, which their lookup results take.
    stopDueSender();
    pendingConfig.reset();
    std::atomic_store (&outputConfig, std::shared_ptr<const OutputConfig>());
}

//==============================================================================
void Bridge::processSample (const Quaternion& input)
{
    auto sample = input;

    if (! Orientation::normalise (sample))
    {
        inputActivity.countMalformed();
        return;
    }

    inputActivity.countSample();
    const auto now = clock.load (std::memory_order_relaxed)();

    // The calibration takes the sample as the tracker gave it, before any mounting.
    if (calibrationFed.load (std::memory_order_relaxed))
    {
        const std::lock_guard<std::mutex> lock (calibrationLock);

        if (calibrating)
            calibrationSteps.add (sample, now);
    }

    Quaternion relative;

    {
        const juce::SpinLock::ScopedLockType lock (orientationLock);

        if (motionSettings.mounting)
            sample = MountingCalibration::apply (sample, *motionSettings.mounting);

        sampleQuat = sample;
        const auto smoothed = motionSettings.smoothingEnabled ? smoothing.process (sample, now) : sample;
        relative = Orientation::relativeTo (referenceQuat, smoothed);

        if (motionSettings.drift.enabled)
            relative = driftPull.process (relative, now);

        relativeQuat = relative;
    }

    const auto config = std::atomic_load (&outputConfig);
    const auto angles = Orientation::toEulerAngles (relative);
    const auto& main = *config->main.messages;
    const auto values = main.valuesFor (relative, angles);

    rollDegrees.store (angles.roll);
    pitchDegrees.store (angles.pitch);
    yawDegrees.store (angles.yaw);
    scaledRoll.store (values.roll);
    scaledPitch.store (values.pitch);
    scaledYaw.store (values.yaw);

    const OutputDestination::Pose pose { relative, angles };
    const std::lock_guard<std::mutex> lock (senderLock);

    // A destination with a rate limit may keep the pose for its slot instead.
    if (config->main.destination->offer (pose, now, main.getSettings().maxRate))
        sendOutputs (main, *config->main.destination, values);
    else
        sendWhenDue (config->main.destination->dueTime());

    // Each receiver maps the same angles into its own ranges, through the same code,
    // so it sends what the main output would with its settings, bit for bit.
    for (const auto& receiver : config->receivers)
    {
        if (receiver.destination->offer (pose, now, receiver.messages->getSettings().maxRate))
            sendPose (receiver, pose);
        else
            sendWhenDue (receiver.destination->dueTime());
    }
}

void Bridge::sendPose (const Output& output, const OutputDestination::Pose& pose)
{
    // [a sending thread, holding senderLock] Scaled with the settings in force now.
    sendOutputs (*output.messages, *output.destination, output.messages->valuesFor (pose.relative, pose.angles));
}

void Bridge::sendOutputs (const OutputMessages& messages, const OutputDestination& destination,
                          const MessageKinds::Values& values)
{
    // [input thread, holding senderLock] Each message goes out as its own datagram, in
    // the table's order; one whose address the library rejected is skipped without
    // holding up the others.
    for (size_t k = 0; k < MessageKinds::count; ++k)
    {
        const auto& message = messages.getMessage (k);

        if (! message.sent)
            continue;

        if (! message.encoded)
        {
            droppedForAddress.fetch_add (1, std::memory_order_relaxed);
            continue;
        }

        float args[MessageKinds::maxArguments];
        MessageKinds::kinds[k].arguments (messages, values, args);
        send (*message.encoded, destination, args);
    }
}

void Bridge::send (const OscFloatMessage& message, const OutputDestination& destination, const float* values)
{
    // The buffer grows only for a longer message than any before, after a change.
    const auto size = message.getSize();

    if (sendBuffer.size() < size)
        sendBuffer.resize (size);

    message.write (values, sendBuffer.data());
    destination.send (sendBuffer.data(), (int) size);
}

void Bridge::resetOrientation()
{
    const auto yawOnly = resetYawOnly.load();
    const juce::SpinLock::ScopedLockType lock (orientationLock);
    referenceQuat = yawOnly ? Orientation::headingOf (sampleQuat) : sampleQuat;

    // The next sample is the new reference as it is: no swing from the old pose.
    smoothing.reset();
    driftPull.reset();
}

double Bridge::steadyClock()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Bridge::setClock (Clock newClock)
{
    clock.store (newClock != nullptr ? newClock : &Bridge::steadyClock);
}

void Bridge::setMotion (const MotionSettings& motion)
{
    const juce::SpinLock::ScopedLockType lock (orientationLock);

    // Smoothing switched on, or a new mounting (a new frame, not a motion), starts the
    // filter afresh rather than gliding from a pose long gone.
    const auto& was = motionSettings.mounting;
    const auto sameMounting = motion.mounting.has_value() == was.has_value()
                              && (! was || std::memcmp (&*motion.mounting, &*was, sizeof (Quaternion)) == 0);

    if ((motion.smoothingEnabled && ! motionSettings.smoothingEnabled) || ! sameMounting)
        smoothing.reset();

    smoothing.setSettings (motion.smoothing);
    driftPull.setSettings (motion.drift);
    motionSettings = motion;
}

void Bridge::setMaxRate (double sendsPerSecond)
{
    // Whatever a file holds, a limit is a positive number of sends a second.
    changeMainOutput ([sendsPerSecond] (OutputSettings& s) { s.maxRate = sendsPerSecond; });
}

void Bridge::startCalibration()
{
    const std::lock_guard<std::mutex> lock (calibrationLock);
    calibrationSteps.start();
    calibrating = true;
    calibrationFed.store (true);
    ++calibrationStarts;
}

void Bridge::cancelCalibration()
{
    const std::lock_guard<std::mutex> lock (calibrationLock);
    calibrating = false;
    calibrationFed.store (false);
    calibrationSteps.start();
}

Bridge::CalibrationState Bridge::getCalibration() const
{
    const std::lock_guard<std::mutex> lock (calibrationLock);
    CalibrationState state;
    state.active = calibrating;
    state.step = calibrationSteps.step();
    state.nodDepthDegrees = calibrationSteps.nodDepthDegrees();
    state.result = calibrationSteps.result();
    state.startCount = calibrationStarts;
    return state;
}

void Bridge::setInputKey (const InputKey& key)
{
    inputKey.store (key);
}

void Bridge::setResetYawOnly (bool yawOnly)
{
    resetYawOnly.store (yawOnly);
}

float Bridge::getRoll() const noexcept          { return rollDegrees.load(); }
float Bridge::getPitch() const noexcept         { return pitchDegrees.load(); }
float Bridge::getYaw() const noexcept           { return yawDegrees.load(); }
float Bridge::getScaledRoll() const noexcept    { return scaledRoll.load(); }
float Bridge::getScaledPitch() const noexcept   { return scaledPitch.load(); }
float Bridge::getScaledYaw() const noexcept     { return scaledYaw.load(); }

//==============================================================================
void Bridge::setOscTarget (const juce::String& host, int port)
{
    // The new destination goes out with the configuration it is part of; until then
    // samples keep the old one, with the old messages.
    changeConfig ([&] (OutputConfig& c)
    {
        if (c.main.destination->getHost() != host || c.main.destination->getPort() != port)
            c.main.destination = makeDestination (host, port, c.main.destination.get());
    });
}

std::shared_ptr<OutputDestination> Bridge::makeDestination (const juce::String& host, int port,
                                                            const OutputDestination* previous)
{
    auto destination = std::make_shared<OutputDestination> (senderLock, destinationOptions);
    destination->aim (host, port, previous);
    return destination;
}

template <typename Visit>
void Bridge::forEachDestination (Visit&& visit)
{
    // Only the message thread replaces the configuration, so these stay in force.
    const auto current = std::atomic_load (&outputConfig);

    for (auto* config : { static_cast<const OutputConfig*> (pendingConfig.get()), current.get() })
    {
        if (config == nullptr)
            continue;

        visit (*config->main.destination);

        for (auto& receiver : config->receivers)
            visit (*receiver.destination);
    }
}

void Bridge::setHostLookUp (HostResolver::LookUp lookUp, int retryIntervalMs, int refreshIntervalMs)
{
    destinationOptions.lookUp = std::move (lookUp);
    destinationOptions.retryIntervalMs = retryIntervalMs;
    destinationOptions.refreshIntervalMs = refreshIntervalMs;
    forEachDestination ([this] (OutputDestination& d) { d.setOptions (destinationOptions); });
}

void Bridge::setSocketOpener (std::function<UdpSockets::OpenedSocket()> openSocket)
{
    destinationOptions.openSocket = std::move (openSocket);
    forEachDestination ([this] (OutputDestination& d) { d.setOptions (destinationOptions); });
}

void Bridge::setReceivers (const std::vector<OutputSettings>& receivers)
{
    // The destinations of the set in force (or being collected by a batch), each free
    // to be taken over once by a receiver aimed at the same host and port.
    std::vector<std::shared_ptr<OutputDestination>> previous;
    {
        const auto current = pendingConfig != nullptr ? std::shared_ptr<const OutputConfig> (pendingConfig)
                                                      : std::atomic_load (&outputConfig);

        for (auto& receiver : current->receivers)
            previous.push_back (receiver.destination);
    }

    std::vector<Output> outputs;
    outputs.reserve (receivers.size());

    for (const auto& settings : receivers)
    {
        const auto same = std::find_if (previous.begin(), previous.end(), [&settings] (const auto& d)
        {
            return d->getHost() == settings.host && d->getPort() == settings.port;
        });

        std::shared_ptr<OutputDestination> destination;

        if (same != previous.end())
        {
            destination = *same;
            previous.erase (same);
        }
        else
        {
            destination = makeDestination (settings.host, settings.port, nullptr);
        }

        outputs.push_back ({ std::make_shared<const OutputMessages> (settings), std::move (destination) });
    }

    changeConfig ([&outputs] (OutputConfig& c) { c.receivers = std::move (outputs); });
}

template <typename Change>
void Bridge::changeConfig (Change&& change)
{
    // Only the message thread writes, so copying the current snapshot cannot lose a change.
    if (pendingConfig == nullptr)
        pendingConfig = std::make_shared<OutputConfig> (*std::atomic_load (&outputConfig));

    change (*pendingConfig);

    if (batchDepth == 0)
        publishConfig();
}

void Bridge::publishConfig()
{
    if (pendingConfig == nullptr)
        return;

    const auto isLimited = [] (const Output& o) { return o.messages->getSettings().maxRate > 0.0; };
    const auto limited = isLimited (pendingConfig->main)
                         || std::any_of (pendingConfig->receivers.begin(), pendingConfig->receivers.end(), isLimited);

    std::atomic_store (&outputConfig, std::shared_ptr<const OutputConfig> (std::move (pendingConfig)));
    pendingConfig = nullptr;

    // The due sender runs from the first limit on; a running one looks at the new
    // limits and destinations at once.
    if (limited)
        startDueSender();

    if (dueSender.joinable())
    {
        {
            const std::lock_guard<std::mutex> lock (senderLock);
            ++dueSenderWakes;
        }

        dueWake.notify_one();
    }
}

Bridge::ConfigurationBatch::ConfigurationBatch (Bridge& bridgeToChange)
    : bridge (bridgeToChange)
{
    ++bridge.batchDepth;
}

Bridge::ConfigurationBatch::~ConfigurationBatch()
{
    if (--bridge.batchDepth == 0)
        bridge.publishConfig();
}

template <typename Edit>
void Bridge::changeMainOutput (Edit&& edit)
{
    changeConfig ([&] (OutputConfig& c)
    {
        auto settings = c.main.messages->getSettings();
        edit (settings);
        c.main.messages = std::make_shared<const OutputMessages> (settings);
    });
}

void Bridge::setQuaternionOutput (bool enabled, const juce::String& address,
                                  juce::Array<int> order, juce::Array<int> signs)
{
    changeMainOutput ([&] (OutputSettings& s)
    {
        s.quatEnabled = enabled;
        s.quatAddress = address;
        s.quatOrder = std::move (order);
        s.quatSigns = std::move (signs);
    });
}

void Bridge::setRollOutput (bool enabled, const juce::String& address, float min, float max)
{
    changeMainOutput ([&] (OutputSettings& s) { s.roll = { enabled, address, min, max }; });
}

void Bridge::setPitchOutput (bool enabled, const juce::String& address, float min, float max)
{
    changeMainOutput ([&] (OutputSettings& s) { s.pitch = { enabled, address, min, max }; });
}

void Bridge::setYawOutput (bool enabled, const juce::String& address, float min, float max)
{
    changeMainOutput ([&] (OutputSettings& s) { s.yaw = { enabled, address, min, max }; });
}

void Bridge::setRpyOutput (bool enabled, const juce::String& address, const juce::String& order)
{
    changeMainOutput ([&] (OutputSettings& s)
    {
        s.combinedEnabled = enabled;
        s.combinedAddress = address;
        s.combinedOrder = order;
    });
}

//==============================================================================
bool Bridge::startOscInput()
{
    // A restart lets go of the port before binding it again.
    if (! stopOscInput())
        return false;

    activityMeter.restart (inputActivity, juce::Time::getMillisecondCounterHiRes());
    oscInputState = EngineStatus::OscInput::portInUse;

    // juce::OSCReceiver::connect would bind with address reuse on, so a second
    // instance would share the port and one of the two would silently hear nothing.
    auto socket = std::make_unique<juce::DatagramSocket> (false);

    if (! UdpSockets::bindExclusively (*socket, OscFormat::trackerPort))
        return false;

    inputSocket = std::move (socket);

    if (! trackerReceiver.start (*inputSocket, [this] (const char* data, size_t size) { datagramReceived (data, size); }))
    {
        inputSocket.reset();
        return false;
    }

    oscInputState = EngineStatus::OscInput::listening;
    return true;
}

bool Bridge::stopOscInput()
{
    trackerReceiver.stop();
    inputSocket.reset();
    oscInputState = EngineStatus::OscInput::off;
    return true;
}

void Bridge::datagramReceived (const char* data, size_t size)
{
    const auto reading = TrackerParser::readDatagram (data, size, inputKey.load());

    // Meant for the tracker, but not what it takes: counted, so the window can say so.
    if (reading.malformed)
        inputActivity.countMalformed();

    // Another program's OSC on the same port: not the tracker's fault, counted apart.
    if (reading.other)
        inputActivity.countOther();

    handle (reading.event);
}

void Bridge::handle (const TrackerParser::Event& event)
{
    switch (event.kind)
    {
        case TrackerParser::Event::Kind::sample:   processSample (event.sample); break;
        case TrackerParser::Event::Kind::reset:    resetOrientation(); break;
        case TrackerParser::Event::Kind::calibrate: startCalibration(); break;
        case TrackerParser::Event::Kind::nothing:  break;
    }
}

//==============================================================================
EngineStatus Bridge::getStatus()
{
    EngineStatus status;
    const auto now = juce::Time::getMillisecondCounterHiRes();

    status.osc = oscInputState;
    status.oscPort = OscFormat::trackerPort;
    {
        const std::lock_guard<std::mutex> lock (serialLinkLock);
        status.serial = serialLink.getState();
        status.serialPort = serialLink.getPortName();
        status.serialReason = serialLink.getReason();
    }

    // A port the reader opened again is a new input: its activity is measured afresh.
    if (const auto reopenings = serialReopenings.load(); reopenings != reopeningsMeasured)
    {
        reopeningsMeasured = reopenings;
        activityMeter.restartFrom (inputActivity, samplesAtOpening.load(), malformedAtOpening.load(), now);
    }

    // The window keeps the two inputs apart; should both run, OSC is the one that listens.
    if (oscInputState != EngineStatus::OscInput::off)
        status.input = EngineStatus::Input::osc;
    else if (status.serial != SerialReconnect::State::closed)
        status.input = EngineStatus::Input::serial;

    status.activity = activityMeter.read (inputActivity, now);

    const auto config = std::atomic_load (&outputConfig);
    config->main.messages->describe (status.anyMessageOn, status.rejectedAddresses);

    for (const auto& receiver : config->receivers)
    {
        EngineStatus::Receiver r;
        r.host = receiver.destination->getHost();
        r.port = receiver.destination->getPort();
        receiver.messages->describe (r.anyMessageOn, r.rejectedAddresses);
        status.receivers.push_back (std::move (r));
    }

    status.droppedForAddress = droppedForAddress.load (std::memory_order_relaxed);
    status.host = config->main.destination->getHost();
    status.port = config->main.destination->getPort();

    // A socket the system would not give is asked for again; the samples meanwhile
    // send through the others.
    forEachDestination ([] (OutputDestination& d) { d.reopenIfClosed(); });

    // Read under the lock, put into words after it: only codes cross from the
    // sending thread, and the words are made here.
    int mainError = 0;
    std::vector<int> receiverErrors (config->receivers.size());

    {
        const std::lock_guard<std::mutex> lock (senderLock);
        status.output = config->main.destination->getState();
        status.lookupRunning = config->main.destination->isLookupRunning();
        mainError = config->main.destination->getError();

        for (size_t i = 0; i < config->receivers.size(); ++i)
        {
            const auto& destination = *config->receivers[i].destination;
            status.receivers[i].output = destination.getState();
            status.receivers[i].lookupRunning = destination.isLookupRunning();
            receiverErrors[i] = destination.getError();
        }
    }

    const auto describe = [] (EngineStatus::Output output, int error)
    {
        const auto failed = output == EngineStatus::Output::noSocket || output == EngineStatus::Output::notSent;
        return failed ? UdpSockets::describeError (error) : juce::String();
    };

    status.failure = describe (status.output, mainError);

    for (size_t i = 0; i < config->receivers.size(); ++i)
        status.receivers[i].failure = describe (status.receivers[i].output, receiverErrors[i]);

    return status;
}
