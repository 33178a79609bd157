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
    static_assert (std::atomic<InputKey>::is_always_lock_free, "the OSC thread reads the key on every message");

    // What the library cannot parse may still be for the tracker input: OSC with
    // float64 arguments, or opentrack's UDP datagrams. Called on the receiver's thread.
    juce::OSCReceiver::registerFormatErrorHandler ([this] (const char* data, int size)
    {
        unparsedDatagramReceived (data, size);
    });
}

Bridge::~Bridge()
{
    if (polling)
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
        return;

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
    if (config.quatEnabled && config.quatMessage && OscFormat::isQuaternionFormat (config.quatOrder, config.quatSigns))
    {
        const auto args = OscFormat::quaternionArguments (relative, config.quatOrder, config.quatSigns);
        send (*config.quatMessage, args.data());
    }

    sendAngle (config.roll, roll);
    sendAngle (config.pitch, pitch);
    sendAngle (config.yaw, yaw);

    if (config.rpyEnabled && config.rpyMessage && config.rpyOrderIndex >= 0)
    {
        const auto args = OscFormat::rpyArguments (config.rpyOrderIndex, roll, pitch, yaw);
        send (*config.rpyMessage, args.data());
    }
}

void Bridge::sendAngle (const OutputConfig::Angle& angle, float value)
{
    if (angle.enabled && angle.message)
        send (*angle.message, &value);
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

    // Looked up once, here, where the user typed it: a name that does not resolve must
    // not stall every sample in the resolver, and the senders never wait on a lookup.
    auto socket = openOutputSocket();
    const auto address = UdpSockets::resolve (host, port);

    {
        const std::lock_guard<std::mutex> lock (senderLock);
        std::swap (oscSocket, socket);
        targetAddress = address;
    }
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
    // Registered before the receiving thread starts, so the thread never reads the
    // listener list while it changes. Adding it again is a no-op.
    juce::OSCReceiver::addListener (this);

    // A restart lets go of the port before binding it again.
    if (! stopOscInput())
        return false;

    // juce::OSCReceiver::connect would bind with address reuse on, so a second
    // instance would share the port and one of the two would silently hear nothing.
    auto socket = std::make_unique<juce::DatagramSocket> (false);

    if (! UdpSockets::bindExclusively (*socket, OscFormat::trackerPort))
        return false;

    inputSocket = std::move (socket);
    return juce::OSCReceiver::connectToSocket (*inputSocket);
}

bool Bridge::stopOscInput()
{
    if (! juce::OSCReceiver::disconnect())
        return false;

    inputSocket.reset();
    return true;
}

void Bridge::oscMessageReceived (const juce::OSCMessage& message)
{
    handle (TrackerInput::readOscMessage (message, inputKey.load()));
}

void Bridge::oscBundleReceived (const juce::OSCBundle& bundle)
{
    handle (TrackerInput::readOscBundle (bundle, inputKey.load()));
}

void Bridge::unparsedDatagramReceived (const char* data, int size)
{
    handle (TrackerInput::readUnparsedDatagram (data, (size_t) size, inputKey.load()));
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
