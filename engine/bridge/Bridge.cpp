#include "engine/bridge/Bridge.h"

#include <chrono>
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
