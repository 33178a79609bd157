#pragma once

#include "logic/motion/MountingCalibration.h"
#include "logic/path/StageSteps.h"

/**
    The first stop of a sample's path while a mounting calibration runs: the sample as
    the tracker gave it (normalised, before any mounting) drives the calibration's
    steps, and goes on unchanged. Started and cancelled from outside; its state read
    for the window and the headless bridge.

    [one input thread at a time; start from any thread; cancel and state on the message
    thread] Not thread-safe by itself: PoseStages holds it, under its owner's lock.
*/
class CalibrationFeed
{
public:
    /** What the mounting calibration is doing. */
    struct State
    {
        bool active = false;   // started and not yet cancelled
        CalibrationSteps::Step step = CalibrationSteps::Step::lookAhead;
        double nodDepthDegrees = 0.0;
        MountingCalibration::Result result;   // once step is finished
        int startCount = 0;    // bumped by each start, so a start from the tracker port is noticed
    };

    /** [any thread, under the owner's lock] Starts over at the first step. */
    void start() noexcept;

    /** [message thread, under the owner's lock] Ends the calibration, whatever its
        step; its result is forgotten. */
    void cancel() noexcept;

    /** [an input's thread, under the owner's lock] Feeds one sample to a running
        calibration; nothing otherwise. */
    void add (const Quaternion& sample, double timeSeconds)
    {
        if (active)
            steps.add (sample, timeSeconds);
    }

    /** [message thread, under the owner's lock] The calibration's state now. */
    State state() const;

    /** As the first stage of PoseStages (StageSteps.h): the sample fed, then passed on
        unchanged. Settings and Reset are not its business. */
    Quaternion process (const Quaternion& sample, double timeSeconds)
    {
        add (sample, timeSeconds);
        return sample;
    }

    bool configure (const MotionSettings&, bool newFrame) noexcept   { return newFrame; }
    void reset (const PoseReset&) noexcept                           {}

private:
    CalibrationSteps steps;
    bool active = false;
    int starts = 0;
};
