#include "engine/tracking/TrackingEngine.h"

TrackingEngine::TrackingEngine() = default;

TrackingEngine::~TrackingEngine()
{
    // No sample runs once the inputs have stopped; the bank then stops its due sender.
    inputs.disconnectSerial();
    inputs.stopOscInput();
    inputs.disconnectMidi();
}

//==============================================================================
void TrackingEngine::processSample (const Quaternion& input)
{
    // [an input's thread] The input key is already applied: the parser that decoded
    // the sample read it with the key. PoseStages lists the whole path.
    auto sample = input;

    if (! Orientation::normalise (sample))
    {
        inputs.countMalformed();
        return;
    }

    inputs.countSample();
    const auto now = bank.readClock();
    const auto pose = pipeline.process (sample, now);
    const SendRateLimit::Pose withAngles { pose, Orientation::toEulerAngles (pose) };

    rollDegrees.store (withAngles.angles.roll);
    pitchDegrees.store (withAngles.angles.pitch);
    yawDegrees.store (withAngles.angles.yaw);

    bank.send (withAngles, now);
}

void TrackingEngine::resetOrientation()                  { pipeline.reset(); }
double TrackingEngine::steadyClock()                     { return OutputBank::steadyClock(); }
void TrackingEngine::setClock (Clock newClock)           { bank.setClock (newClock); }
void TrackingEngine::setInputKey (const InputKey& key)   { inputs.setInputKey (key); }
void TrackingEngine::setTrackerForms (SharedTrackerForms forms)
{
    fileTrackerForms = std::move (forms);
    handTrackerFormsOver();
}

void TrackingEngine::setCustomTrackerForm (std::optional<TrackerForm> form)
{
    customTrackerForm = std::move (form);
    handTrackerFormsOver();
}

void TrackingEngine::handTrackerFormsOver()
{
    // The input reads one table: the user's own form first, so it wins over a file
    // entry for the same address, then the file's in its order.
    if (! customTrackerForm.has_value())
    {
        inputs.setTrackerForms (fileTrackerForms);
        return;
    }

    std::vector<TrackerForm> combined { *customTrackerForm };

    if (fileTrackerForms != nullptr)
        combined.insert (combined.end(), fileTrackerForms->entries().begin(), fileTrackerForms->entries().end());

    inputs.setTrackerForms (std::make_shared<const TrackerForms> (std::move (combined)));
}
void TrackingEngine::setResetYawOnly (bool yawOnly)      { pipeline.setResetYawOnly (yawOnly); }

float TrackingEngine::getRoll() const noexcept          { return rollDegrees.load(); }
float TrackingEngine::getPitch() const noexcept         { return pitchDegrees.load(); }
float TrackingEngine::getYaw() const noexcept           { return yawDegrees.load(); }
float TrackingEngine::getScaledRoll() const noexcept    { return bank.getScaledRoll(); }
float TrackingEngine::getScaledPitch() const noexcept   { return bank.getScaledPitch(); }
float TrackingEngine::getScaledYaw() const noexcept     { return bank.getScaledYaw(); }

//==============================================================================
void TrackingEngine::setOutputs (const OutputSettings& main, const std::vector<OutputSettings>& receivers)
{
    std::vector<OutputSettings> destinations;
    destinations.reserve (receivers.size() + 1);
    destinations.push_back (main);
    destinations.insert (destinations.end(), receivers.begin(), receivers.end());
    bank.setOutputs (destinations);
}

void TrackingEngine::setHostLookUp (HostResolver::LookUp lookUp, int retryIntervalMs, int refreshIntervalMs)
{
    bank.setHostLookUp (std::move (lookUp), retryIntervalMs, refreshIntervalMs);
}

void TrackingEngine::setSocketOpener (std::function<UdpSockets::OpenedSocket()> openSocket)
{
    bank.setSocketOpener (std::move (openSocket));
}

//==============================================================================
void TrackingEngine::setMotion (const MotionSettings& motion)   { pipeline.setMotion (motion); }
void TrackingEngine::watchMotion (bool on)                      { pipeline.watchMotion (on); }
std::size_t TrackingEngine::readMotion (MotionHistory& history) { return pipeline.readMotion (history); }
void TrackingEngine::startCalibration()                         { pipeline.startCalibration(); }
void TrackingEngine::cancelCalibration()                        { pipeline.cancelCalibration(); }

TrackingEngine::CalibrationState TrackingEngine::getCalibration() const
{
    return pipeline.getCalibration();
}

//==============================================================================
// A new input's first sample does not continue the motion of the last one's: the
// prediction starts afresh with each change of input.
bool TrackingEngine::startOscInput()
{
    pipeline.inputChanged();
    return inputs.startOscInput();
}

void TrackingEngine::setTrackerPort (int port)   { inputs.setOscPort (port); }
void TrackingEngine::setTrackerFrom (const juce::String& list)   { inputs.setSenders (list); }
void TrackingEngine::setTrackerListenOn (bool loopbackOnly)   { inputs.setListenOn (loopbackOnly); }

bool TrackingEngine::stopOscInput()
{
    inputs.stopOscInput();
    pipeline.inputChanged();
    return true;
}

juce::StringArray TrackingEngine::getPortNames()                      { return inputs.getPortNames(); }
juce::StringArray TrackingEngine::getPortLabels() const               { return inputs.getPortLabels(); }
int TrackingEngine::findListedPort (const juce::String& name) const   { return inputs.findListedPort (name); }
bool TrackingEngine::connectSerial()
{
    pipeline.inputChanged();
    return inputs.connectSerial();
}

bool TrackingEngine::connectSerial (const juce::String& portName, bool keepTrying)
{
    pipeline.inputChanged();
    return inputs.connectSerial (portName, keepTrying);
}

void TrackingEngine::disconnectSerial()
{
    inputs.disconnectSerial();
    pipeline.inputChanged();
}

bool TrackingEngine::isSerialEngaged() const    { return inputs.isSerialEngaged(); }

void TrackingEngine::setMidiDevices (std::shared_ptr<MidiDevices> devices)   { inputs.setMidiDevices (std::move (devices)); }
juce::StringArray TrackingEngine::getMidiDeviceNames()                       { return inputs.getMidiDeviceNames(); }
bool TrackingEngine::isMidiEngaged() const                                   { return inputs.isMidiEngaged(); }

bool TrackingEngine::connectMidi (const juce::String& deviceName, bool keepTrying)
{
    pipeline.inputChanged();
    return inputs.connectMidi (deviceName, keepTrying);
}

void TrackingEngine::disconnectMidi()
{
    inputs.disconnectMidi();
    pipeline.inputChanged();
}

//==============================================================================
void TrackingEngine::poll()
{
    inputs.poll (juce::Time::getMillisecondCounterHiRes());
    bank.poll();
}

EngineStatus TrackingEngine::getStatus() const
{
    EngineStatus status;
    inputs.describe (status);

    // The first destination is the main output; the rest are the extra receivers.
    auto destinations = bank.describe();
    status.main = std::move (destinations.front());
    status.receivers.assign (std::make_move_iterator (destinations.begin() + 1),
                             std::make_move_iterator (destinations.end()));

    status.droppedForAddress = bank.getDroppedForAddress();
    return status;
}
