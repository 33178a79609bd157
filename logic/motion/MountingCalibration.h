#pragma once

#include "logic/orientation/Orientation.h"

/** How the sensor sits on the head, found from two poses: the head level and still,
    and the deepest point of a slow nod down.

    The result is the sensor-to-head rotation r, applied on the right of every sample
    (head = sample * r) before anything else, Reset included, so the Reset pose and all
    that follows are the head's. Only gravity (the up direction in the sensor's frame)
    and the nod's axis are used: the tracker's heading reference does not matter.
*/
namespace MountingCalibration
{
    /** The outcome of compute(): the rotation, or the reason there is none. */
    struct Result
    {
        bool ok = false;
        Quaternion rotation;
        juce::String reason;
    };

    /** Nods smaller than this tell too little about their axis. */
    constexpr double minimumNodDegrees = 10.0;

    /** A nod whose axis leaves the horizontal by more than this was a tilt or a turn too. */
    constexpr double maximumAxisTiltDegrees = 20.0;

    /** The sensor-to-head rotation from the still pose (head level, looking ahead) and
        the deepest sample of a nod down, both sensor quaternions as the tracker sends
        them. Refused with "nod further" or "keep your head level while nodding".
        [any thread] */
    Result compute (const Quaternion& stillPose, const Quaternion& deepestNod) noexcept;

    /** sample * rotation: the head's orientation from the sensor's. [any thread] */
    Quaternion apply (const Quaternion& sample, const Quaternion& rotation) noexcept;

    /** The mounting in words, e.g. "sensor turned 90 degrees about the vertical axis,
        to the left". [any thread] */
    juce::String describe (const Quaternion& rotation);
}

/** Notices when the head holds still: motion under 1 degree for 1 second, from the
    samples' arrival times. The small motion is measured on a lightly smoothed pose,
    so sensor noise alone does not count as moving. No allocation.
    Called on one input thread; not thread-safe by itself. */
class StillnessDetector
{
public:
    static constexpr double maximumMotionDegrees = 1.0;
    static constexpr double requiredSeconds = 1.0;

    /** Takes one sample; returns true while the head has been still long enough. */
    bool add (const Quaternion& sample, double timeSeconds) noexcept;

    /** Forgets everything, as at the start. */
    void reset() noexcept;

    bool isStill() const noexcept { return still; }

    /** The mean of the samples since the head came to rest (noise averaged out). */
    Quaternion stillPose() const noexcept;

private:
    Quaternion smoothed, anchor, sum;
    double lastTime = 0.0, restSince = 0.0;
    bool started = false, still = false;
};

/** Follows a nod from the still pose. Its axis is the mean of every sample's (each
    weighted by its angle, so the noise of single samples averages out) and its depth
    the largest angle reached. No allocation.
    Called on one input thread; not thread-safe by itself. */
class NodTracker
{
public:
    /** Starts over from this still pose. */
    void start (const Quaternion& stillPose) noexcept;

    void add (const Quaternion& sample) noexcept;

    /** The nod's deepest pose as a sensor quaternion (the still pose before any nod). */
    Quaternion deepest() const noexcept;

    /** The largest angle from the still pose so far, in degrees. */
    double depthDegrees() const noexcept { return juce::radiansToDegrees (depth); }

private:
    Quaternion still;
    double axisSum[3] = {};
    double depth = 0.0;
};

/** The calibration's steps, driven by the tracker's samples alone: "look ahead" until
    the head holds still, then "nod" until a nod down has come back up, then finished
    with the mounting found or the reason there is none. A nod counts as begun once the
    head leaves the still pose by nodStartDegrees, and as over once it is back within
    a third of its depth (at least half nodStartDegrees). No allocation while the steps run;
    finishing computes the result once.
    Called on one thread at a time (the engine calls it under its orientation lock).
*/
class CalibrationSteps
{
public:
    enum class Step
    {
        lookAhead,   // "Look straight ahead and hold still"
        nod,         // "Nod slowly down and back up"
        finished     // result() says what came of it
    };

    static constexpr double nodStartDegrees = 3.0;

    /** Starts over at the first step. */
    void start() noexcept;

    /** Takes one sample as the tracker sends it (after the input key, before any
        mounting), arrived at timeSeconds; returns the step now. */
    Step add (const Quaternion& sample, double timeSeconds);

    Step step() const noexcept { return current; }

    /** The nod's depth so far, in degrees (0 before the nod step). */
    double nodDepthDegrees() const noexcept { return nod.depthDegrees(); }

    /** Once finished: the mounting, or why it was refused. */
    const MountingCalibration::Result& result() const noexcept { return outcome; }

private:
    StillnessDetector stillness;
    NodTracker nod;
    Quaternion stillPose;
    MountingCalibration::Result outcome;
    Step current = Step::lookAhead;
    bool nodBegun = false;
};
