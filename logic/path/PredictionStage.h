#pragma once

#include "logic/motion/PosePredictor.h"
#include "logic/path/StageSteps.h"

/**
    The prediction stage, last on the path, so that it predicts the pose that is sent:
    while a horizon is set, the pose is carried ahead by its angular velocity
    (PosePredictor); while off (0), it passes unchanged and the predictor is not fed.

    [one input thread at a time] The engine calls it under its pose lock (PoseStages);
    not thread-safe by itself. No allocation.
*/
class PredictionStage
{
public:
    /** The delay to make up, in seconds (0: off). Switched on from off, it starts afresh. */
    void set (double horizonSeconds) noexcept;

    /** Forgets the motion: the next pose passes as it is (Reset, a new frame, a new input). */
    void restart() noexcept   { predictor.restart(); }

    /** The pose at timeSeconds, predicted while the stage is on. */
    Quaternion process (const Quaternion& pose, double timeSeconds) noexcept;

    /** As a stage of PoseStages (StageSteps.h). A new frame is not a motion: the
        velocity is forgotten rather than taken from the jump. */
    bool configure (const MotionSettings& motion, bool newFrame) noexcept
    {
        if (newFrame)
            restart();

        set (motion.predictionSeconds);
        predictor.setSmoothed (motion.smoothingEnabled);
        return newFrame;
    }

    /** Reset: the reference moves, which is no motion of the head. */
    void reset (const PoseReset&) noexcept   { restart(); }

private:
    PosePredictor predictor;
};
