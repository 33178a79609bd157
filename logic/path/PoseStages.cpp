#include "logic/path/PoseStages.h"

Quaternion PoseStages::process (const Quaternion& sample, double timeSeconds)
{
    auto pose = sample;
    forEachStage ([&] (auto& stage) { pose = stage.process (pose, timeSeconds); });
    return pose;
}

void PoseStages::reset (bool yawOnly) noexcept
{
    const PoseReset r { std::get<MountingStage> (stages).lastSample(), yawOnly };
    forEachStage ([&r] (auto& stage) { stage.reset (r); });
}

void PoseStages::setMotion (const MotionSettings& motion) noexcept
{
    bool newFrame = false;
    forEachStage ([&] (auto& stage) { newFrame = stage.configure (motion, newFrame); });
}
