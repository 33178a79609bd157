#pragma once

#include "logic/orientation/Orientation.h"

/** Pulls a creeping heading back to centre. While the head is near centre (its yaw
    within the window) the heading reference is drawn toward it with the time constant
    set, and a steady creep is learned and cancelled, so the heading is not followed at
    a distance. A listener who looks to the side is not pulled, while the creep learned
    so far is still cancelled.

    Yaw only: the correction turns the pose about the vertical, so pitch and roll stay
    measured against gravity. Works on the pose relative to the Reset reference, after
    Reset. No allocation.
    Called on one input thread; not thread-safe by itself.
*/
class DriftPull
{
public:
    struct Settings
    {
        bool enabled = false;
        double windowDegrees = 15.0;       // the head counts as near centre within this yaw
        double timeConstantSeconds = 60.0; // how slowly the heading is pulled (30 s .. 10 min)
    };

    DriftPull() noexcept = default;
    explicit DriftPull (Settings settings) noexcept;

    /** Takes effect from the next sample on; switching off forgets what was learned. */
    void setSettings (Settings newSettings) noexcept;
    Settings getSettings() const noexcept { return settings; }

    /** The pose relative to the Reset reference, arrived at timeSeconds; returns it with
        the heading correction applied (unchanged while the pull is off). */
    Quaternion process (const Quaternion& relative, double timeSeconds) noexcept;

    /** For Reset: the new reference takes the heading as it is, so the correction starts
        from zero again; the creep learned is kept, since the tracker still creeps. */
    void reset() noexcept;

    /** Forgets the creep learned as well. */
    void clear() noexcept;

    /** The yaw taken off the pose now, in degrees, turning right positive. */
    double correctionDegrees() const noexcept { return -offset; }

    /** The creep learned, in degrees a second, turning right positive. */
    double creepDegreesPerSecond() const noexcept { return -rate; }

private:
    Settings settings;
    double offset = 0.0, rate = 0.0; // anticlockwise, degrees and degrees a second
    double lastTime = 0.0;
    bool primed = false;
};
