#include "logic/motion/MountingCalibration.h"

#include "logic/motion/RotationMath.h"

using namespace RotationMath;

namespace MountingCalibration
{

Result compute (const Quaternion& stillIn, const Quaternion& nodIn) noexcept
{
    auto still = stillIn, nod = nodIn;
    Result result;

    // The engine drops such samples before they get here; a pose with no direction
    // tells nothing about the nod.
    if (! Orientation::normalise (still) || ! Orientation::normalise (nod))
    {
        result.reason = "nod further";
        return result;
    }

    // The world's up in the sensor's frame: the head's up while it is level.
    const auto up = rotate (conjugate (still), { 0.0, 0.0, 1.0 });

    // The nod as the sensor saw it, in its own frame: the world's heading cancels.
    const auto delta = nearestTo (Orientation::relativeTo (still, nod), Quaternion {});
    const Vector vectorPart { delta.x, delta.y, delta.z };
    const auto sine = length (vectorPart);
    const auto nodRadians = 2.0 * std::atan2 (sine, delta.w);

    if (nodRadians < juce::degreesToRadians (minimumNodDegrees))
    {
        result.reason = "nod further";
        return result;
    }

    // A nod down turns the head negatively about its right-pointing axis.
    const auto right = scaled (vectorPart, -1.0 / sine);
    const auto alongUp = dot (right, up);

    if (std::abs (alongUp) > std::sin (juce::degreesToRadians (maximumAxisTiltDegrees)))
    {
        result.reason = "keep your head level while nodding";
        return result;
    }

    auto level = Vector { right.x - alongUp * up.x, right.y - alongUp * up.y, right.z - alongUp * up.z };
    level = scaled (level, 1.0 / length (level));
    const auto forward = cross (up, level);

    // The columns are the head's axes in the sensor's frame: the matrix takes head
    // coordinates to sensor coordinates, so sample * rotation is the head.
    result.ok = true;
    result.rotation = fromColumns (level, forward, up);
    return result;
}

Quaternion apply (const Quaternion& sample, const Quaternion& rotation) noexcept
{
    return Orientation::multiply (sample, rotation);
}

juce::String describe (const Quaternion& rotation)
{
    // How the sensor is turned against the head, in the head's frame.
    const auto onHead = nearestTo (conjugate (rotation), Quaternion {});
    const Vector vectorPart { onHead.x, onHead.y, onHead.z };
    const auto sine = length (vectorPart);
    const auto degrees = juce::radiansToDegrees (2.0 * std::atan2 (sine, onHead.w));

    if (degrees < 0.5)
        return "sensor aligned with the head";

    const auto axis = scaled (vectorPart, 1.0 / sine);
    const auto angleText = "sensor turned " + juce::String (juce::roundToInt (degrees)) + " degrees about ";
    const auto halfTurn = degrees > 179.5;

    struct Named
    {
        double component;
        const char* name;
        const char* positive;
        const char* negative;
    };

    const Named named[] = { { axis.x, "the left-right axis", "front up", "front down" },
                            { axis.y, "the front-back axis", "right side down", "left side down" },
                            { axis.z, "the vertical axis", "to the left", "to the right" } };

    for (const auto& n : named)
    {
        if (std::abs (n.component) > std::cos (juce::degreesToRadians (5.0)))
            return angleText + n.name
                   + (halfTurn ? juce::String() : ", " + juce::String (n.component > 0.0 ? n.positive : n.negative));
    }

    return angleText + "the axis right " + juce::String (axis.x, 2) + ", forward " + juce::String (axis.y, 2)
           + ", up " + juce::String (axis.z, 2);
}

} // namespace MountingCalibration

//==============================================================================
bool StillnessDetector::add (const Quaternion& sampleIn, double timeSeconds) noexcept
{
    auto sample = sampleIn;

    if (! Orientation::normalise (sample))
        return still;

    if (! started)
    {
        started = true;
        smoothed = anchor = sample;
        sum = { 0.0, 0.0, 0.0, 0.0 };
        restSince = lastTime = timeSeconds;
    }

    // About a tenth of a second of smoothing: enough to quieten sensor noise, short
    // enough that a real movement shows at once.
    const auto interval = std::max (0.0, timeSeconds - lastTime);
    lastTime = timeSeconds;
    smoothed = slerp (smoothed, sample, interval / (interval + 0.1));

    // Just after a movement the smoothed pose is still catching up: the anchor follows it
    // for a few of its time constants, so the lag is not taken for motion later.
    if (timeSeconds - restSince < 0.3)
        anchor = smoothed;

    if (angleBetween (smoothed, anchor) > juce::degreesToRadians (maximumMotionDegrees))
    {
        anchor = smoothed;
        sum = { 0.0, 0.0, 0.0, 0.0 };
        restSince = timeSeconds;
    }

    const auto aligned = nearestTo (sample, anchor);
    sum.w += aligned.w;
    sum.x += aligned.x;
    sum.y += aligned.y;
    sum.z += aligned.z;

    still = timeSeconds - restSince >= requiredSeconds;
    return still;
}

void StillnessDetector::reset() noexcept
{
    started = still = false;
}

Quaternion StillnessDetector::stillPose() const noexcept
{
    auto mean = sum;
    return Orientation::normalise (mean) ? mean : anchor;
}

//==============================================================================
void NodTracker::start (const Quaternion& stillPose) noexcept
{
    still = stillPose;
    axisSum[0] = axisSum[1] = axisSum[2] = 0.0;
    depth = 0.0;
}

void NodTracker::add (const Quaternion& sampleIn) noexcept
{
    auto sample = sampleIn;

    if (! Orientation::normalise (sample))
        return;

    // The turn from the still pose in the sensor's own frame, as a rotation vector.
    const auto delta = nearestTo (Orientation::relativeTo (still, sample), Quaternion {});
    const auto sine = std::sqrt (delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);

    if (sine == 0.0)
        return;

    const auto angle = 2.0 * std::atan2 (sine, delta.w);
    axisSum[0] += delta.x / sine * angle;
    axisSum[1] += delta.y / sine * angle;
    axisSum[2] += delta.z / sine * angle;
    depth = std::max (depth, angle);
}

Quaternion NodTracker::deepest() const noexcept
{
    const Vector sum { axisSum[0], axisSum[1], axisSum[2] };
    const auto n = length (sum);

    if (n == 0.0)
        return still;

    return Orientation::multiply (still, RotationMath::aboutAxis (scaled (sum, 1.0 / n), depth));
}

//==============================================================================
void CalibrationSteps::start() noexcept
{
    stillness.reset();
    nod.start ({});
    outcome.ok = false;
    current = Step::lookAhead;
    nodBegun = false;
}

CalibrationSteps::Step CalibrationSteps::add (const Quaternion& sampleIn, double timeSeconds)
{
    auto sample = sampleIn;

    if (current == Step::finished || ! Orientation::normalise (sample))
        return current;

    if (current == Step::lookAhead)
    {
        if (stillness.add (sample, timeSeconds))
        {
            stillPose = stillness.stillPose();
            nod.start (stillPose);
            current = Step::nod;
        }

        return current;
    }

    nod.add (sample);
    const auto away = juce::radiansToDegrees (angleBetween (stillPose, sample));

    if (away >= nodStartDegrees)
        nodBegun = true;

    if (nodBegun && away <= std::max (nodStartDegrees / 2.0, nod.depthDegrees() / 3.0))
    {
        outcome = MountingCalibration::compute (stillPose, nod.deepest());
        current = Step::finished;
    }

    return current;
}
