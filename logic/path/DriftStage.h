#pragma once

#include "logic/motion/DriftPull.h"
#include "logic/path/StageSteps.h"

/**
    The drift pull stage, after the Reset reference: while switched on, a creeping
    heading is pulled back to centre (DriftPull); while off, the pose passes unchanged.

    [one input thread at a time] The engine calls it under its pose lock (PoseStages);
    not thread-safe by itself. No allocation.
*/
class DriftStage
{
public:
    /** Its settings, from the next pose on; switched off, it forgets what it learned. */
    void set (const DriftPull::Settings& settings) noexcept;

    /** For Reset: the correction starts from zero at the new reference; the creep
        learned is kept, since the tracker still creeps. */
    void restart() noexcept;

    /** The pose relative to the reference at timeSeconds, pulled while the stage is on. */
    Quaternion process (const Quaternion& relative, double timeSeconds) noexcept;

    /** As a stage of PoseStages (StageSteps.h). A new frame keeps what it learned. */
    bool configure (const MotionSettings& motion, bool newFrame) noexcept   { set (motion.drift); return newFrame; }
    void reset (const PoseReset&) noexcept                                  { restart(); }

private:
    DriftPull pull;
};
