#pragma once

#include "logic/path/PoseStages.h"

#include <juce_core/juce_core.h>

#include <atomic>

/**
    The pose stages (PoseStages: the calibration feed, mounting, smoothing, the Reset
    reference, the drift pull, the prediction) as the threads share them: one small
    lock around all of it, taken once a sample, once a Reset, once a change of settings
    or of input and once a look at the calibration.

    Threads: process on the input threads (one at a time, but either may be the one);
    reset and startCalibration from any thread ("/bridge/reset" and "/bridge/calibrate"
    come on the UDP input's, the button on the message thread); the rest on the message
    thread.
*/
class PosePipeline
{
public:
    /** [message thread] Every stage off, no calibration running. */
    PosePipeline() = default;

    /** [an input's thread] A normalised sample arrived at timeSeconds through every
        stage: the pose the angles and the outputs are made from. */
    Quaternion process (const Quaternion& sample, double timeSeconds)
    {
        const juce::SpinLock::ScopedLockType lock (stagesLock);
        return stages.process (sample, timeSeconds);
    }

    /** [any thread] Reset: see PoseStages::reset; yaw only when setResetYawOnly is on. */
    void reset();

    /** [message thread] Whether Reset re-references the heading alone. */
    void setResetYawOnly (bool yawOnly)   { resetYawOnly.store (yawOnly); }

    /** [message thread] The stages' settings, all at once, from the next sample. */
    void setMotion (const MotionSettings& motion);

    /** [message thread] The input was connected, disconnected or changed: see
        PoseStages::inputChanged. */
    void inputChanged();

    /** [any thread] Starts the mounting calibration over at its first step. */
    void startCalibration();

    /** [message thread] Ends the calibration; its result is forgotten. */
    void cancelCalibration();

    /** [message thread] The calibration's state now. */
    CalibrationFeed::State getCalibration() const;

private:
    // The stages and the calibration they feed: processed by the input threads, reset
    // and calibration started from any thread, set and read on the message thread.
    mutable juce::SpinLock stagesLock;
    PoseStages stages;

    // Written on the message thread, read by whichever thread resets.
    std::atomic<bool> resetYawOnly { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PosePipeline)
};
