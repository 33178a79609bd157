#pragma once

#include "logic/motion/RotationMath.h"

/** Makes up for the delay after the bridge (the receiver's buffer, a network, the
    tracker's own fusion) by sending the pose the head will have a little later: the
    rotation carried on by its angular velocity over the horizon, q * exp (w h + k a h^2 / 2).

    It works on rotations (the velocity is the rotation vector between successive
    samples over their interval, in the head's frame), so nothing wraps at +-180
    degrees, and it is driven by the samples' arrival times, irregular rates included.
    What keeps it from making motion that is not there (Tuning says by how much):
      - at rest the horizon shrinks to nothing, under a soft dead zone on the angular
        speed and while the steps point every way (a sensor's jitter), so jitter is not
        carried forward;
      - the velocity follows a slowing head at once, and a sudden deceleration takes
        the pose back, so a turn that stops dead is overshot only briefly;
      - after smoothing, the horizon shortens for a fast turn that has come a long way,
        which is about to end (a head turns through a limited range).
    Half the angular acceleration is carried on too (Tuning says why).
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
    static constexpr double longestGapSeconds = 0.3;

    /** The numbers that shape the prediction, tuned on recordings of real head motion
        (bench/motion/PredictionBench.cpp prints the figures, and with --sweep how each
        number moves them).
    */
    struct Tuning
    {
        // The velocity's low-pass while the head speeds up or holds its speed: high
        // enough to follow the start of a turn within a sample or two (on the
        // recordings, anything lower lost more at the starts of turns than it gained on
        // the noise), low enough to average a noisy sensor's steps a little.
        double quickeningCutoffHz = 25.0;

        // While it slows down: a turn that stops must stop being predicted at once, or
        // the pose sent runs past where the head came to rest.
        double slowingCutoffHz = 300.0;

        // The soft dead zone: at this angular speed (degrees a second) half the horizon
        // is taken, well below it almost none (the gain goes as the speed squared). What
        // smoothing leaves of a still head's jitter moves at under a degree a second.
        double restSpeedDegrees = 5.0;

        // For smoothed poses (setSmoothed): at this speed (degrees a second) the horizon
        // is halved, falling off as the fourth power of the speed. Smoothing eases a turn
        // that stops dead over a few samples, the first of which still moves at full
        // speed, so the pose sent would run past the stop by about speed times horizon.
        // Raw poses show the stop at once, and there the full horizon serves real turns
        // better. 0: never shortened.
        double fastSpeedDegrees = 260.0;

        // ... once the head has turned this far (degrees) at more than turnSpeedDegrees:
        // a head turns through a limited range, so a turn that has come a long way at
        // speed ends soon, while one that has just begun goes on. 0: from the start.
        double farDegrees = 75.0;
        double turnSpeedDegrees = 150.0;

        // How steady the motion's direction is: the length of the steps' mean velocity
        // over their mean speed, both low-passed at this cut-off; 1 in a turn, well
        // under 1 for a sensor's jitter at rest, whose steps point every way. Below
        // unsteady nothing is predicted, above steady all of the horizon.
        double steadinessCutoffHz = 5.0;
        double unsteady = 0.45, steady = 0.95;

        // The angular acceleration's share: the pose is carried on by w h + k a h^2 / 2,
        // a being the velocity's change low-passed at accelerationCutoffHz while it
        // speeds the head up, at brakingCutoffHz while it slows it down (the end of a
        // turn shows first as a sudden deceleration). Half of it paid its way on the
        // recordings; all of it overshot the ends of turns.
        double accelerationWeight = 0.5;
        double accelerationCutoffHz = 2.0;
        double brakingCutoffHz = 8.0;
    };

    PosePredictor() noexcept = default;
    explicit PosePredictor (Tuning numbers) noexcept : tuning (numbers) {}

    /** How far ahead to predict, in seconds (0..longestHorizonSeconds); 0 passes every
        pose as it is, unfed. From the next sample on. */
    void setHorizon (double seconds) noexcept;
    double getHorizon() const noexcept   { return horizon; }

    /** Whether the poses given have been smoothed (Tuning::fastSpeedDegrees says why it
        matters). Off by default. */
    void setSmoothed (bool poseIsSmoothed) noexcept   { smoothed = poseIsSmoothed; }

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
    // The last new pose carried on by the motion learnt over this many seconds.
    Quaternion carriedOn (double seconds) const noexcept;

    Tuning tuning;
    double horizon = 0.0;
    bool smoothed = false;
    Quaternion last, lastOutput;
    double lastTime = 0.0;
    RotationMath::Vector omega;      // radians a second, in the last pose's frame
    RotationMath::Vector alpha;      // radians a second squared, in the last pose's frame
    RotationMath::Vector meanStep;   // the steps' velocity, low-passed as a vector
    double meanSpeed = 0.0;          // and their speed, low-passed: steadiness is their ratio
    double covered = 0.0;            // radians turned through at speed lately
    bool primed = false;
};
