#pragma once

#include "logic/path/StageSteps.h"

/**
    The smoothing stage: the One Euro filter over the mounted pose while switched on;
    while off, the pose passes unchanged and the filter is not fed.

    [one input thread at a time] The engine calls it under its pose lock (PoseStages);
    not thread-safe by itself. No allocation.
*/
class SmoothingStage
{
public:
    /** Switches the stage and sets its numbers. Switched on from off, it starts afresh;
        new numbers alone keep the filter's state, so a change of strength does not jump. */
    void set (bool enabled, const OneEuroFilter::Settings& settings) noexcept;

    /** Forgets the past: the next pose passes as it is (after Reset, or a new mounting). */
    void restart() noexcept;

    /** The pose at timeSeconds, smoothed while the stage is on. */
    Quaternion process (const Quaternion& pose, double timeSeconds) noexcept;

    /** As a stage of PoseStages (StageSteps.h). A new frame is not a motion: the
        smoothing starts afresh rather than glide from a pose long gone. */
    bool configure (const MotionSettings& motion, bool newFrame) noexcept
    {
        if (newFrame)
            restart();

        set (motion.smoothingEnabled, motion.smoothing);
        return newFrame;
    }

    /** Reset: the next pose reads the new reference without a swing. */
    void reset (const PoseReset&) noexcept   { restart(); }

private:
    bool enabled = false;
    OneEuroFilter filter;
};
