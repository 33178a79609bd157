#include "engine/Bridge.h"

#include "engine/OscFormat.h"

namespace
{
std::optional<OscFloatMessage> makeMessage (const juce::String& address, int numFloats)
{
    if (const auto pattern = OscFormat::makeAddressPattern (address))
        return OscFloatMessage (*pattern, numFloats);

    return std::nullopt;
}

// As juce::OSCSender::connect: a fresh socket on an ephemeral local port, or none. The
// port is ours alone, so it can never take datagrams meant for another program's socket.
std::unique_ptr<juce::DatagramSocket> openOutputSocket()
{
    auto socket = std::make_unique<juce::DatagramSocket> (true);

    if (! UdpSockets::bindExclusively (*socket, 0))
        return nullptr;

    return socket;
}
}

Bridge::Bridge()
    : outputConfig (std::make_shared<const OutputConfig>()),
      oscSocket (openOutputSocket())
{
    static_assert (std::atomic<InputKey>::is_always_lock_free, "the inputs read the key on every sample");
}

Bridge::~Bridge()
{
    disconnectSerial();

    stopOscInput();

    const std::lock_guard<std::mutex> lock (senderLock);
    oscSocket.reset();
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

    Quaternion relative;

    {
        const juce::SpinLock::ScopedLockType lock (orientationLock);
        sampleQuat = sample;
        relativeQuat = relative = Orientation::relativeTo (referenceQuat, sample);
    }

    const auto config = std::atomic_load (&outputConfig);
    const auto angles = Orientation::toEulerAngles (relative);
    const auto roll = config->roll.scale (angles.roll);
    const auto pitch = config->pitch.scale (angles.pitch);
    const auto yaw = config->yaw.scale (angles.yaw);

    rollDegrees.store (angles.roll);
    pitchDegrees.store (angles.pitch);
    yawDegrees.store (angles.yaw);
    scaledRoll.store (roll);
    scaledPitch.store (pitch);
    scaledYaw.store (yaw);

    sendOutputs (*config, relative, roll, pitch, yaw);
}

void Bridge::sendOutputs (const OutputConfig& config, const Quaternion& relative,
                          float roll, float pitch, float yaw)
{
    const std::lock_guard<std::mutex> lock (senderLock);

    // Each message goes out as its own datagram, in this order; one whose address the
    // library rejected is skipped without holding up the others.
    if (config.quatEnabled && OscFormat::isQuaternionFormat (config.quatOrder, config.quatSigns))
    {
        if (config.quatMessage)
        {
            const auto args = OscFormat::quaternionArguments (relative, config.quatOrder, config.quatSigns);
            send (*config.quatMessage, args.data());
        }
        else
        {
            droppedForAddress.fetch_add (1, std::memory_order_relaxed);
        }
    }

    sendAngle (config.roll, roll);
    sendAngle (config.pitch, pitch);
    sendAngle (config.yaw, yaw);

    if (config.rpyEnabled && config.rpyOrderIndex >= 0)
    {
        if (config.rpyMessage)
        {
            const auto args = OscFormat::rpyArguments (config.rpyOrderIndex, roll, pitch, yaw);
            send (*config.rpyMessage, args.data());
        }
        else
        {
            droppedForAddress.fetch_add (1, std::memory_order_relaxed);
        }
    }
}

void Bridge::sendAngle (const OutputConfig::Angle& angle, float value)
{
    if (! angle.enabled)
        return;

    if (angle.message)
        send (*angle.message, &value);
    else
        droppedForAddress.fetch_add (1, std::memory_order_relaxed);
}

void Bridge::send (const OscFloatMessage& message, const float* values)
{
    // Without a socket (the last bind failed) or an address (the host did not
    // resolve) nothing goes out; a failed write is not retried, the next sample
    // follows soon.
    if (oscSocket == nullptr || ! targetAddress.has_value())
        return;

    const auto size = message.getSize();

    if (sendBuffer.size() < size)
        sendBuffer.resize (size);

    message.write (values, sendBuffer.data());
    UdpSockets::sendTo (*oscSocket, *targetAddress, sendBuffer.data(), (int) size);
}

void Bridge::resetOrientation()
{
    const auto yawOnly = resetYawOnly.load();
    const juce::SpinLock::ScopedLockType lock (orientationLock);
    referenceQuat = yawOnly ? Orientation::headingOf (sampleQuat) : sampleQuat;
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
    if (host == targetHost && port == targetPort)
        return;

    targetHost = host;
    targetPort = port;

    // A numeric address is converted here and now; only a name needs the resolver.
    auto state = EngineStatus::Output::sending;
    const auto address = UdpSockets::resolveNumeric (host, port);
    bool needsLookUp = false;

    if (host.isEmpty())
        state = EngineStatus::Output::noHost;
    else if (port < 1 || port > 65535)
        state = EngineStatus::Output::invalidPort;
    else
        needsLookUp = ! address.has_value();

    auto socket = openOutputSocket();
    std::uint64_t ticket = 0;

    {
        const std::lock_guard<std::mutex> lock (senderLock);
        std::swap (oscSocket, socket);
        ticket = ++destinationTicket;
        lookupRunning = false;

        if (needsLookUp && host == resolvedHost && targetAddress.has_value())
        {
            // Only the port changed: the address found for this name still holds.
            targetAddress->port = juce::ByteOrder::swapIfLittleEndian ((juce::uint16) port);
            needsLookUp = false;
        }
        else if (needsLookUp)
        {
            // The last good address keeps serving until the lookup ends.
            lookupHost = host;
            lookupRunning = targetAddress.has_value();
            state = lookupRunning ? EngineStatus::Output::sending : EngineStatus::Output::lookingUp;
        }
        else
        {
            targetAddress = address;
            resolvedHost.clear();
        }

        destinationState = state;
    }

    // Outside senderLock: the resolver reports results holding its own lock and
    // then takes senderLock, so the two are never taken in the other order.
    if (needsLookUp)
        resolver.request (ticket, host, port);
    else
        resolver.cancel();
}

void Bridge::setHostLookUp (HostResolver::LookUp lookUp, int retryIntervalMs)
{
    resolver.setLookUp (std::move (lookUp), retryIntervalMs);
}

void Bridge::destinationFound (std::uint64_t ticket, const std::optional<UdpSockets::Destination>& address)
{
    // [resolver thread]
    const std::lock_guard<std::mutex> lock (senderLock);

    if (ticket != destinationTicket)
        return;   // the destination changed meanwhile

    lookupRunning = false;
    targetAddress = address;
    resolvedHost = address.has_value() ? lookupHost : juce::String();
    destinationState = address.has_value() ? EngineStatus::Output::sending : EngineStatus::Output::hostNotFound;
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
    if (pendingConfig != nullptr)
        std::atomic_store (&outputConfig, std::shared_ptr<const OutputConfig> (std::move (pendingConfig)));

    pendingConfig = nullptr;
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

void Bridge::setQuaternionOutput (bool enabled, const juce::String& address,
                                  juce::Array<int> order, juce::Array<int> signs)
{
    changeConfig ([&] (OutputConfig& c)
    {
        c.quatEnabled = enabled;
        c.quatAddress = address;
        c.quatOrder = std::move (order);
        c.quatSigns = std::move (signs);
        c.quatMessage = makeMessage (address, 4);
    });
}

void Bridge::setRollOutput (bool enabled, const juce::String& address, float min, float max)
{
    setAngleOutput (&OutputConfig::roll, enabled, address, min, max);
}

void Bridge::setPitchOutput (bool enabled, const juce::String& address, float min, float max)
{
    setAngleOutput (&OutputConfig::pitch, enabled, address, min, max);
}

void Bridge::setYawOutput (bool enabled, const juce::String& address, float min, float max)
{
    setAngleOutput (&OutputConfig::yaw, enabled, address, min, max);
}

void Bridge::setAngleOutput (OutputConfig::Angle OutputConfig::* angle, bool enabled,
                             const juce::String& address, float min, float max)
{
    changeConfig ([&] (OutputConfig& c)
    {
        c.*angle = { enabled, address, min, max, makeMessage (address, 1) };
    });
}

void Bridge::setRpyOutput (bool enabled, const juce::String& address, const juce::String& order)
{
    changeConfig ([&] (OutputConfig& c)
    {
        c.rpyEnabled = enabled;
        c.rpyAddress = address;
        c.rpyOrder = order;
        c.rpyOrderIndex = OscFormat::findRpyOrder (order);
        c.rpyMessage = makeMessage (address, 3);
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
    const auto reading = TrackerInput::readDatagram (data, size, inputKey.load());

    // Meant for the tracker, but not what it takes: counted, so the window can say so.
    if (reading.malformed)
        inputActivity.countMalformed();

    handle (reading.event);
}

void Bridge::handle (const TrackerInput::Event& event)
{
    switch (event.kind)
    {
        case TrackerInput::Event::Kind::sample:   processSample (event.sample); break;
        case TrackerInput::Event::Kind::reset:    resetOrientation(); break;
        case TrackerInput::Event::Kind::nothing:  break;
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
        activityMeter.restart (inputActivity, now);
    }

    // The window keeps the two inputs apart; should both run, OSC is the one that listens.
    if (oscInputState != EngineStatus::OscInput::off)
        status.input = EngineStatus::Input::osc;
    else if (status.serial != SerialReconnect::State::closed)
        status.input = EngineStatus::Input::serial;

    status.activity = activityMeter.read (inputActivity, now);

    const auto config = std::atomic_load (&outputConfig);
    const auto consider = [&status] (bool enabled, bool encoded, const juce::String& address)
    {
        if (! enabled)
            return;

        status.anyMessageOn = true;

        if (! encoded)
            status.rejectedAddresses.addIfNotAlreadyThere (address);
    };

    consider (config->quatEnabled && OscFormat::isQuaternionFormat (config->quatOrder, config->quatSigns),
              config->quatMessage.has_value(), config->quatAddress);

    for (auto* angle : { &config->roll, &config->pitch, &config->yaw })
        consider (angle->enabled, angle->message.has_value(), angle->address);

    consider (config->rpyEnabled && config->rpyOrderIndex >= 0, config->rpyMessage.has_value(), config->rpyAddress);

    status.droppedForAddress = droppedForAddress.load (std::memory_order_relaxed);
    status.host = targetHost;
    status.port = targetPort;

    {
        const std::lock_guard<std::mutex> lock (senderLock);
        status.output = destinationState;
        status.lookupRunning = lookupRunning;
    }

    return status;
}
