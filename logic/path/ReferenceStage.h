#pragma once

#include "logic/path/StageSteps.h"

/**
    The Reset reference: every pose is expressed relative to the pose Reset took (the
    identity until the first Reset), or, with the yaw-only Reset, relative to that
    pose's heading alone, so pitch and roll stay measured against gravity.

    [one input thread at a time, or Reset from any thread] The engine calls it under its
    pose lock (PoseStages); not thread-safe by itself. No allocation.
*/
class ReferenceStage
{
public:
    /** Takes the pose given as the new reference, or only its heading when yawOnly. */
    void reset (const Quaternion& pose, bool yawOnly) noexcept;

    /** The pose relative to the reference. */
    Quaternion process (const Quaternion& pose) const noexcept;

    /** As a stage of PoseStages (StageSteps.h). */
    Quaternion process (const Quaternion& pose, double) const noexcept   { return process (pose); }
    bool configure (const MotionSettings&, bool newFrame) noexcept       { return newFrame; }
    void reset (const PoseReset& r) noexcept                             { reset (r.mounted, r.yawOnly); }

private:
    Quaternion reference;
};
