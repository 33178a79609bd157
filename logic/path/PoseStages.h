#pragma once

#include "logic/motion/MotionSettings.h"
#include "logic/path/CalibrationFeed.h"
#include "logic/path/DriftStage.h"
#include "logic/path/MountingStage.h"
#include "logic/path/PredictionStage.h"
#include "logic/path/ReferenceStage.h"
#include "logic/path/SmoothingStage.h"

#include <tuple>

/**
    A sample's way through the program, top to bottom:

      1. decoded sample: a tracker format's parser reads it (logic/input), with the
         input key already applied there (InputKey);
      2. normalised, or dropped when it has no direction (the engine);
      3. the stages held here, in this order: the calibration feed (while a mounting
         calibration runs, the sample as given drives it), mounting, smoothing, the
         Reset reference (yaw-only or whole), drift pull, prediction (last, so it
         predicts the pose that is sent);
      4. angles: Orientation::toEulerAngles;
      5. per destination: its messages (OutputMessages, MessageKinds) and its send,
         now or at its rate limit's slot (the engine).

    A new pose stage is its class (with the steps of StageSteps.h) and one entry in
    the list of stages below, where it stands on the path (and its settings in
    MotionSettings, where it has any); process, reset and setMotion walk the list,
    and neither the inputs nor the outputs change.

    [one input thread at a time; reset and startCalibration from any thread; setMotion
    and the rest of the calibration on the message thread] Not thread-safe by itself:
    the engine's PosePipeline calls them all under one lock. No allocation, except
    once when a calibration finishes.
*/
class PoseStages
{
public:
    /** A normalised sample at timeSeconds through every stage: the pose the angles and
        the outputs are made from. */
    Quaternion process (const Quaternion& sample, double timeSeconds);

    /** Reset: the last sample as mounted, before smoothing, becomes the reference (only
        its heading when yawOnly); smoothing, the drift pull's correction and the
        prediction start afresh, so the next sample reads the new reference without a
        swing. */
    void reset (bool yawOnly) noexcept;

    /** The stages' settings, all at once, from the next sample. New smoothing numbers
        keep the filter's state; smoothing switched on, or a new mounting, starts it
        afresh; the drift pull switched off forgets what it learned. */
    void setMotion (const MotionSettings& motion) noexcept;

    /** A new input (connected, disconnected, another source): the prediction forgets
        the motion it followed, which the new input's first sample does not continue. */
    void inputChanged() noexcept   { std::get<PredictionStage> (stages).restart(); }

    /** The mounting calibration fed from here (see CalibrationFeed for which thread
        calls what, all under the owner's lock). */
    CalibrationFeed& calibration() noexcept               { return std::get<CalibrationFeed> (stages); }
    /** See calibration. */
    const CalibrationFeed& calibration() const noexcept   { return std::get<CalibrationFeed> (stages); }

private:
    // The stages in the order a sample passes them.
    std::tuple<CalibrationFeed,
               MountingStage,
               SmoothingStage,
               ReferenceStage,
               DriftStage,
               PredictionStage> stages;

    template <typename Step>
    void forEachStage (Step&& step)
    {
        std::apply ([&step] (auto&... stage) { (step (stage), ...); }, stages);
    }
};
