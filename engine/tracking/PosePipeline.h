#pragma once

#include "logic/motionview/MotionHistory.h"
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
        const auto pose = stages.process (sample, timeSeconds);

        // The motion plot's tap, after the last stage: the very pose that is sent. One
        // relaxed load a sample while nobody watches.
        if (watchingMotion.load (std::memory_order_relaxed))
            motionRing.push ({ timeSeconds, sample, pose });

        return pose;
    }

    /** [message thread] While on, every sample's arrival time, its pose as given to
        process (the input key applied, before mounting or any other stage) and the pose
        process returns are kept for readMotion; off, nothing is kept. Switched on, it
        starts from the next sample. */
    void watchMotion (bool on);

    /** [message thread] Adds the samples kept since the last read to history; returns
        how many came (a reader that lags more than MotionRing holds misses the newest). */
    std::size_t readMotion (MotionHistory& history);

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

    // The samples for the motion plot: pushed by the input thread that holds stagesLock
    // (so one writer at a time), read on the message thread, which alone switches
    // watchingMotion.
    MotionRing motionRing;
    std::atomic<bool> watchingMotion { false };

    // Written on the message thread, read by whichever thread resets.
    std::atomic<bool> resetYawOnly { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PosePipeline)
};
