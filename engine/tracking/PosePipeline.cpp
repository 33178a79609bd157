#include "engine/tracking/PosePipeline.h"

void PosePipeline::reset()
{
    const auto yawOnly = resetYawOnly.load();
    const juce::SpinLock::ScopedLockType lock (stagesLock);
    stages.reset (yawOnly);
}

void PosePipeline::setMotion (const MotionSettings& motion)
{
    const juce::SpinLock::ScopedLockType lock (stagesLock);
    stages.setMotion (motion);
}

void PosePipeline::inputChanged()
{
    const juce::SpinLock::ScopedLockType lock (stagesLock);
    stages.inputChanged();
}

void PosePipeline::startCalibration()
{
    const juce::SpinLock::ScopedLockType lock (stagesLock);
    stages.calibration().start();
}

void PosePipeline::cancelCalibration()
{
    const juce::SpinLock::ScopedLockType lock (stagesLock);
    stages.calibration().cancel();
}

CalibrationFeed::State PosePipeline::getCalibration() const
{
    const juce::SpinLock::ScopedLockType lock (stagesLock);
    return stages.calibration().state();
}

void PosePipeline::watchMotion (bool on)
{
    // What a sample pushed just before an earlier stop left behind is older than what follows.
    if (on)
        motionRing.discard();

    watchingMotion.store (on);
}

std::size_t PosePipeline::readMotion (MotionHistory& history)
{
    return motionRing.drain ([&history] (const MotionSample& sample) { history.add (sample); });
}
