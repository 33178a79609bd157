#include "engine/tracking/TrackingEngine.h"

#include <chrono>

TrackingEngine::TrackingEngine()
    : serialReader ({ [this] (const std::string& line) { serialLineReceived (line); },
                      [this] { serialPortOpened(); } })
{
    static_assert (std::atomic<InputKey>::is_always_lock_free, "the inputs read the key on every sample");

    auto config = std::make_shared<OutputConfig>();
    config->main = { std::make_shared<const OutputMessages> (OutputSettings()), makeDestination ({}, 0, nullptr) };
    outputConfig = std::move (config);
}

TrackingEngine::~TrackingEngine()
{
    disconnectSerial();

    stopOscInput();

    // No sample runs now, and no kept one is sent after this. The destinations go
    // before senderLock, which their lookup results take.
    stopDueSender();
    std::atomic_store (&outputConfig, std::shared_ptr<const OutputConfig>());
}

//==============================================================================
void TrackingEngine::processSample (const Quaternion& input)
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

void TrackingEngine::feedCalibration (const Quaternion& sample, double now)
{
    // The calibration takes the sample as the tracker gave it, before any mounting.
    if (calibrationFed.load (std::memory_order_relaxed))
    {
        const std::lock_guard<std::mutex> lock (calibrationLock);

        if (calibrating)
            calibrationSteps.add (sample, now);
    }
}

void TrackingEngine::showAngles (const EulerAngles& angles, const MessageKinds::Values& mainValues) noexcept
{
    rollDegrees.store (angles.roll);
    pitchDegrees.store (angles.pitch);
    yawDegrees.store (angles.yaw);
    scaledRoll.store (mainValues.roll);
    scaledPitch.store (mainValues.pitch);
    scaledYaw.store (mainValues.yaw);
}

void TrackingEngine::resetOrientation()
{
    const auto yawOnly = resetYawOnly.load();
    const juce::SpinLock::ScopedLockType lock (orientationLock);
    poseStages.reset (yawOnly);
}

double TrackingEngine::steadyClock()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

void TrackingEngine::setClock (Clock newClock)
{
    clock.store (newClock != nullptr ? newClock : &TrackingEngine::steadyClock);
}

void TrackingEngine::setMotion (const MotionSettings& motion)
{
    const juce::SpinLock::ScopedLockType lock (orientationLock);
    poseStages.setMotion (motion);
}

void TrackingEngine::startCalibration()
{
    const std::lock_guard<std::mutex> lock (calibrationLock);
    calibrationSteps.start();
    calibrating = true;
    calibrationFed.store (true);
    ++calibrationStarts;
}

void TrackingEngine::cancelCalibration()
{
    const std::lock_guard<std::mutex> lock (calibrationLock);
    calibrating = false;
    calibrationFed.store (false);
    calibrationSteps.start();
}

TrackingEngine::CalibrationState TrackingEngine::getCalibration() const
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

void TrackingEngine::setInputKey (const InputKey& key)
{
    inputKey.store (key);
}

void TrackingEngine::setResetYawOnly (bool yawOnly)
{
    resetYawOnly.store (yawOnly);
}

float TrackingEngine::getRoll() const noexcept          { return rollDegrees.load(); }
float TrackingEngine::getPitch() const noexcept         { return pitchDegrees.load(); }
float TrackingEngine::getYaw() const noexcept           { return yawDegrees.load(); }
float TrackingEngine::getScaledRoll() const noexcept    { return scaledRoll.load(); }
float TrackingEngine::getScaledPitch() const noexcept   { return scaledPitch.load(); }
float TrackingEngine::getScaledYaw() const noexcept     { return scaledYaw.load(); }
