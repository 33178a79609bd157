#include "logic/motion/PosePredictor.h"

namespace
{
using RotationMath::Vector;

// Samples closer than this are taken as this far apart, which keeps the velocity finite.
constexpr double shortestInterval = 0.0005;

double alphaFor (double cutoffHz, double interval) noexcept
{
    const auto tau = 1.0 / (juce::MathConstants<double>::twoPi * cutoffHz);
    return 1.0 / (1.0 + tau / interval);
}

Vector plus (const Vector& a, const Vector& b) noexcept   { return { a.x + b.x, a.y + b.y, a.z + b.z }; }
Vector minus (const Vector& a, const Vector& b) noexcept  { return { a.x - b.x, a.y - b.y, a.z - b.z }; }

// A vector low-passed toward a new value by alpha.
void follow (Vector& v, const Vector& toward, double alpha) noexcept
{
    v = plus (v, RotationMath::scaled (minus (toward, v), alpha));
}
} // namespace

void PosePredictor::setHorizon (double seconds) noexcept
{
    horizon = std::isfinite (seconds) ? juce::jlimit (0.0, longestHorizonSeconds, seconds) : 0.0;
}

Quaternion PosePredictor::process (const Quaternion& poseIn, double timeSeconds) noexcept
{
    if (horizon <= 0.0)
        return poseIn;

    auto pose = poseIn;

    if (! Orientation::normalise (pose) || ! std::isfinite (timeSeconds))
        return primed ? lastOutput : Quaternion {};

    const auto elapsed = timeSeconds - lastTime;

    if (! primed || elapsed > longestGapSeconds || elapsed < 0.0)
    {
        primed = true;
        last = lastOutput = pose;
        lastTime = timeSeconds;
        omega = alpha = meanStep = {};
        meanSpeed = covered = 0.0;
        return pose;
    }

    const auto sample = RotationMath::nearestTo (pose, last);
    const auto interval = std::max (shortestInterval, elapsed);
    lastTime = timeSeconds;

    // The step from the last pose to this one, in the last pose's frame, as a velocity;
    // what was learnt is carried into this pose's frame (the step turned the head's axes).
    const auto step = Orientation::relativeTo (last, sample);
    last = sample;
    const auto stepVelocity = RotationMath::scaled (RotationMath::rotationVector (step), 1.0 / interval);
    const auto back = RotationMath::conjugate (step);
    omega = RotationMath::rotate (back, omega);
    alpha = RotationMath::rotate (back, alpha);
    meanStep = RotationMath::rotate (back, meanStep);

    const auto before = omega;
    const auto slowing = RotationMath::dot (stepVelocity, omega) < RotationMath::dot (omega, omega);
    follow (omega, stepVelocity, alphaFor (slowing ? tuning.slowingCutoffHz : tuning.quickeningCutoffHz, interval));
    const auto stepAcceleration = RotationMath::scaled (minus (omega, before), 1.0 / interval);
    const auto braking = RotationMath::dot (stepAcceleration, omega) < 0.0;
    follow (alpha, stepAcceleration, alphaFor (braking ? tuning.brakingCutoffHz : tuning.accelerationCutoffHz, interval));

    const auto steadyAlpha = alphaFor (tuning.steadinessCutoffHz, interval);
    follow (meanStep, stepVelocity, steadyAlpha);
    meanSpeed += steadyAlpha * (RotationMath::length (stepVelocity) - meanSpeed);

    // How far the head has turned at speed lately: the steps' angles added up while it
    // turns fast, let go within a tenth of a second once it slows.
    const auto stepSpeed = RotationMath::length (stepVelocity);
    covered = stepSpeed < juce::degreesToRadians (tuning.turnSpeedDegrees) ? covered * std::exp (-interval / 0.1)
                                                                           : covered + stepSpeed * interval;

    return lastOutput = carriedOn (horizon);
}

Quaternion PosePredictor::carriedOn (double seconds) const noexcept
{
    // How much of the time to take: none at rest or in jitter, less in a smoothed fast
    // turn that has come far.
    const auto speed = RotationMath::length (omega);
    const auto rest = juce::degreesToRadians (tuning.restSpeedDegrees);
    const auto moving = speed > 0.0 ? speed * speed / (speed * speed + rest * rest) : 0.0;

    const auto steadiness = meanSpeed > 0.0 ? RotationMath::length (meanStep) / meanSpeed : 0.0;
    const auto s = juce::jlimit (0.0, 1.0, (steadiness - tuning.unsteady) / (tuning.steady - tuning.unsteady));
    const auto steady = s * s * (3.0 - 2.0 * s);

    const auto fastRatio = smoothed && tuning.fastSpeedDegrees > 0.0 ? speed / juce::degreesToRadians (tuning.fastSpeedDegrees) : 0.0;
    const auto far = tuning.farDegrees > 0.0 ? juce::jlimit (0.0, 1.0, covered / juce::degreesToRadians (tuning.farDegrees)) : 1.0;
    const auto notTooFast = 1.0 / (1.0 + far * fastRatio * fastRatio * fastRatio * fastRatio);

    const auto carried = plus (RotationMath::scaled (omega, seconds),
                               RotationMath::scaled (alpha, 0.5 * tuning.accelerationWeight * seconds * seconds));
    const auto ahead = RotationMath::scaled (carried, moving * steady * notTooFast);
    return Orientation::multiply (last, RotationMath::fromRotationVector (ahead));
}
