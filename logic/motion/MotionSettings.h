#pragma once

#include "logic/motion/DriftPull.h"
#include "logic/motion/OneEuroFilter.h"

#include <optional>

/**
    How the tracker's motion is shaped before the angles are taken: the mounting
    (sensor-to-head rotation), smoothing, drift pull and prediction. Each is off by
    default, and
    with all off every sample passes through untouched.

    A plain value: [any thread].
*/
struct MotionSettings
{
    /** The sensor-to-head rotation applied to every sample (MountingCalibration::apply);
        none when no calibration is kept. */
    std::optional<Quaternion> mounting;

    bool smoothingEnabled = false;
    OneEuroFilter::Settings smoothing;

    DriftPull::Settings drift;

    /** How far ahead the pose sent is predicted, in seconds; 0 for off. */
    double predictionSeconds = 0.0;

    bool operator== (const MotionSettings& other) const noexcept
    {
        const auto same = [] (const Quaternion& a, const Quaternion& b)
        {
            return a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z;
        };

        return mounting.has_value() == other.mounting.has_value()
            && (! mounting || same (*mounting, *other.mounting))
            && smoothingEnabled == other.smoothingEnabled
            && smoothing.minCutoffHz == other.smoothing.minCutoffHz
            && smoothing.beta == other.smoothing.beta
            && drift.enabled == other.drift.enabled
            && drift.windowDegrees == other.drift.windowDegrees
            && drift.timeConstantSeconds == other.drift.timeConstantSeconds
            && predictionSeconds == other.predictionSeconds;
    }

    bool operator!= (const MotionSettings& other) const noexcept   { return ! operator== (other); }
};
