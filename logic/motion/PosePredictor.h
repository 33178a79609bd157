#pragma once

#include "logic/motion/RotationMath.h"

/** Makes up for the delay after the bridge (the receiver's buffer, a network, the
    tracker's own fusion) by sending the pose the head will have a little later: the
    rotation carried on by its angular velocity over the horizon, q * exp (w h).

    It works on rotations (the velocity is the rotation vector between successive
    samples over their interval, in the head's frame), so nothing wraps at +-180
    degrees, and it is driven by the samples' arrival times, irregular rates included.
    Two things keep it from making motion that is not there:
      - at rest the horizon shrinks to nothing under a soft dead zone on the angular
        speed, so sensor jitter is not carried forward;
      - the velocity follows a slowing head at once and a quickening one more calmly,
        so a turn that stops dead is overshot only briefly.
    No allocation. Called on one input thread; not thread-safe by itself.
*/
class PosePredictor
{
public:
    /** The longest horizon taken: beyond it the error of any extrapolation grows faster
        than the delay it makes up. */
    static constexpr double longestHorizonSeconds = 0.1;

    /** A silence longer than this is a new motion: the velocity from before it is
        forgotten (a tracker that dropped out, a paused recording). */
    static constexpr double longestGapSeconds = 0.25;

    /** How far ahead to predict, in seconds (0..longestHorizonSeconds); 0 passes every
        pose as it is, unfed. From the next sample on. */
    void setHorizon (double seconds) noexcept;
    double getHorizon() const noexcept   { return horizon; }

    /** One pose (normalised here) that arrived at timeSeconds; returns the pose
        predicted horizon seconds ahead. The first after construction, restart() or a
        long gap passes as it is; one with no direction is ignored. */
    Quaternion process (const Quaternion& pose, double timeSeconds) noexcept;

    /** Forgets the motion: the next pose passes as it is. For Reset, a new frame and a
        new input, after which a velocity from before would be a jump. */
    void restart() noexcept   { primed = false; }

    /** The angular velocity in force, in radians a second, in the head's frame (for the
        benchmark and the tests). */
    RotationMath::Vector velocity() const noexcept   { return omega; }

private:
    double horizon = 0.0;
    Quaternion last, lastOutput;
    double lastTime = 0.0;
    RotationMath::Vector omega;   // radians a second, in the last pose's frame
    RotationMath::Vector meanStep;   // the steps' velocity, low-passed as a vector
    double meanSpeed = 0.0;          // and their speed, low-passed: steadiness is their ratio
    bool primed = false;
};
