#include "engine/bridge/Bridge.h"

#include <chrono>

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
    // [an input's thread] The input key is already applied: the parser that decoded
    // the sample read it with the key. PoseStages lists the whole path.
    auto sample = input;

    if (! Orientation::normalise (sample))
    {
        inputActivity.countMalformed();
        return;
    }

    inputActivity.countSample();
    const auto now = clock.load (std::memory_order_relaxed)();
    feedCalibration (sample, now);

    Quaternion pose;
    {
        const juce::SpinLock::ScopedLockType lock (orientationLock);
        pose = poseStages.process (sample, now);
    }

    const auto config = std::atomic_load (&outputConfig);
    const OutputDestination::Pose withAngles { pose, Orientation::toEulerAngles (pose) };
    const auto mainValues = config->main.messages->valuesFor (pose, withAngles.angles);
    showAngles (withAngles.angles, mainValues);
    sendToEach (*config, withAngles, mainValues, now);
}

void Bridge::feedCalibration (const Quaternion& sample, double now)
{
    // The calibration takes the sample as the tracker gave it, before any mounting.
    if (calibrationFed.load (std::memory_order_relaxed))
    {
        const std::lock_guard<std::mutex> lock (calibrationLock);

        if (calibrating)
            calibrationSteps.add (sample, now);
    }
}

void Bridge::showAngles (const EulerAngles& angles, const MessageKinds::Values& mainValues) noexcept
{
    rollDegrees.store (angles.roll);
    pitchDegrees.store (angles.pitch);
    yawDegrees.store (angles.yaw);
    scaledRoll.store (mainValues.roll);
    scaledPitch.store (mainValues.pitch);
    scaledYaw.store (mainValues.yaw);
}

void Bridge::resetOrientation()
{
    const auto yawOnly = resetYawOnly.load();
    const juce::SpinLock::ScopedLockType lock (orientationLock);
    poseStages.reset (yawOnly);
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
    poseStages.setMotion (motion);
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
