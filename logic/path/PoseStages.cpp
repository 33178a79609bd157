#include "logic/path/PoseStages.h"

Quaternion PoseStages::process (const Quaternion& sample, double timeSeconds)
{
    // The calibration takes the sample as the tracker gave it, before any mounting.
    calibrationFeed.add (sample, timeSeconds);
    lastMounted = mounting.process (sample);
    const auto smoothed = smoothing.process (lastMounted, timeSeconds);
    const auto relative = reference.process (smoothed);
    return drift.process (relative, timeSeconds);
}

void PoseStages::reset (bool yawOnly) noexcept
{
    reference.reset (lastMounted, yawOnly);
    smoothing.restart();
    drift.restart();
}

void PoseStages::setMotion (const MotionSettings& motion) noexcept
{
    // A new mounting is a new frame, not a motion: the smoothing starts afresh rather
    // than glide from a pose long gone.
    if (mounting.set (motion.mounting))
        smoothing.restart();

    smoothing.set (motion.smoothingEnabled, motion.smoothing);
    drift.set (motion.drift);
}
