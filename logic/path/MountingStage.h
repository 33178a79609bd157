#pragma once

#include "logic/path/StageSteps.h"

#include <optional>

/**
    The first pose stage: turns each sample from the sensor's frame into the head's
    by the mounting kept (MountingCalibration::apply); with none, the sample passes
    unchanged.

    [one input thread at a time] The engine calls it under its pose lock (PoseStages);
    not thread-safe by itself. No allocation.
*/
class MountingStage
{
public:
    /** Puts a mounting (or none) in force. True when it differs, bit for bit, from the
        one in force before: a new frame, after which the stages that follow start
        afresh rather than glide from a pose taken in the old one. */
    bool set (const std::optional<Quaternion>& newMounting) noexcept;

    /** The sample as the head is turned. */
    Quaternion process (const Quaternion& sample) const noexcept;

    /** As a stage of PoseStages (StageSteps.h): the sample as the head is turned, kept
        for Reset. */
    Quaternion process (const Quaternion& sample, double) noexcept   { return lastMounted = process (sample); }
    /** Its mounting; a new one is a new frame. */
    bool configure (const MotionSettings& motion, bool newFrame) noexcept   { return set (motion.mounting) || newFrame; }
    void reset (const PoseReset&) noexcept   {}

    /** The last sample process turned: what Reset takes. */
    const Quaternion& lastSample() const noexcept   { return lastMounted; }

private:
    std::optional<Quaternion> mounting;
    Quaternion lastMounted;
};
