#pragma once

#include "logic/orientation/Orientation.h"

/** Smoothing without lag: the 1-euro filter (Casiez, Roussel and Vogel, CHI 2012) on
    rotations. A first-order low-pass whose cut-off rises with angular speed: at rest
    the jitter is smoothed away, in a fast turn the output keeps up.

    Each step slerps from the last output toward the new sample by alpha, so it works
    on the rotation as a whole and nothing jumps at +-180 degrees; the sample is taken
    in the last output's hemisphere. The speed is the angular velocity between
    successive samples, low-passed as a vector at about 1 Hz. The step's length comes
    from the samples' arrival times, irregular rates included. No allocation.
    Called on one input thread; not thread-safe by itself.
*/
class OneEuroFilter
{
public:
    /** The filter's two numbers: the cut-off at rest (sets the jitter left at rest) and
        how fast the cut-off rises with speed (sets the lag in motion). */
    struct Settings
    {
        double minCutoffHz = 0.1;
        double beta = 0.16; // Hz of cut-off per degree a second of speed
    };

    enum class Strength
    {
        light,
        medium,
        strong
    };

    /** The numbers behind each named strength. [any thread] */
    static Settings settingsFor (Strength strength) noexcept;

    /** The cut-off of the speed's own low-pass. */
    static constexpr double speedCutoffHz = 1.0;

    explicit OneEuroFilter (Settings settings = settingsFor (Strength::medium)) noexcept;

    /** Takes effect from the next sample on. */
    void setSettings (Settings newSettings) noexcept { settings = newSettings; }
    Settings getSettings() const noexcept { return settings; }

    /** Filters one sample (normalised here) that arrived at timeSeconds; returns the
        smoothed pose.
        The first sample after construction or reset() passes through unchanged; one
        with no direction (zero, infinite or not a number) is ignored. */
    Quaternion process (const Quaternion& sample, double timeSeconds) noexcept;

    /** Forgets the past, for Reset: the next sample passes through as it is, so a
        recentre never swings from the old pose to the new. */
    void reset() noexcept { primed = false; }

private:
    Settings settings;
    Quaternion output, lastSample;
    double lastTime = 0.0;
    double velocity[3] = {}; // degrees a second, in the last output's frame
    bool primed = false;
};
