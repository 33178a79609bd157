#include "logic/motion/PosePredictor.h"

namespace
{
using RotationMath::Vector;

// Samples closer than this are taken as this far apart, which keeps the velocity finite.
constexpr double shortestInterval = 0.0005;

// The velocity's low-pass while the head speeds up (or holds its speed): high enough to
// keep up with the start of a turn, low enough to average a noisy sensor's steps.
constexpr double quickeningCutoffHz = 12.0;

// While it slows down: a turn that stops must stop being predicted within a sample or
// two, or the pose sent runs past where the head came to rest.
constexpr double slowingCutoffHz = 100.0;

// The soft dead zone: at this angular speed (degrees a second) half the horizon is
// taken, well below it almost none (the gain goes as the speed squared), well above it
// all. A head at rest with its jitter moves at a few degrees a second; a turn one hears
// moves at tens to hundreds.
constexpr double restSpeedDegrees = 10.0;

// The horizon shortens as the head turns faster: at this speed (degrees a second) by
// a third. A turn cannot stop faster than the velocity shows it stopping, so the pose
// sent runs past the end of a fast turn by about speed times horizon; a head that
// turns fast is also about to slow down.
constexpr double fastSpeedDegrees = 220.0;

// How steady the motion's direction is over the last fifth of a second or so: the
// length of the steps' mean velocity over their mean speed, 1 for a turn, well under
// 1 for a sensor's jitter at rest (whose steps point every way). Below the first
// number nothing is predicted, above the second all of the horizon is taken.
constexpr double steadinessCutoffHz = 5.0;
constexpr double unsteady = 0.45, steady = 0.8;

double alphaFor (double cutoffHz, double interval) noexcept
{
    const auto tau = 1.0 / (juce::MathConstants<double>::twoPi * cutoffHz);
    return 1.0 / (1.0 + tau / interval);
}

Vector plus (const Vector& a, const Vector& b) noexcept   { return { a.x + b.x, a.y + b.y, a.z + b.z }; }
Vector minus (const Vector& a, const Vector& b) noexcept  { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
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
        omega = meanStep = {};
        meanSpeed = 0.0;
        return pose;
    }

    const auto interval = std::max (shortestInterval, elapsed);
    lastTime = timeSeconds;

    // The step from the last pose to this one, in the last pose's frame, as a velocity.
    const auto sample = RotationMath::nearestTo (pose, last);
    const auto step = Orientation::relativeTo (last, sample);
    last = sample;
    const auto stepVelocity = RotationMath::scaled (RotationMath::rotationVector (step), 1.0 / interval);

    // The estimate, carried into this pose's frame (the step turned the head's axes).
    omega = RotationMath::rotate (RotationMath::conjugate (step), omega);

    const auto slowing = RotationMath::dot (stepVelocity, omega) < RotationMath::dot (omega, omega);
    const auto alpha = alphaFor (slowing ? slowingCutoffHz : quickeningCutoffHz, interval);
    omega = plus (omega, RotationMath::scaled (minus (stepVelocity, omega), alpha));

    const auto steadyAlpha = alphaFor (steadinessCutoffHz, interval);
    meanStep = RotationMath::rotate (RotationMath::conjugate (step), meanStep);
    meanStep = plus (meanStep, RotationMath::scaled (minus (stepVelocity, meanStep), steadyAlpha));
    meanSpeed += steadyAlpha * (RotationMath::length (stepVelocity) - meanSpeed);

    const auto speedSquared = RotationMath::dot (omega, omega);
    const auto rest = juce::degreesToRadians (restSpeedDegrees);
    const auto steadiness = meanSpeed > 0.0 ? RotationMath::length (meanStep) / meanSpeed : 0.0;
    const auto s = juce::jlimit (0.0, 1.0, (steadiness - unsteady) / (steady - unsteady));
    const auto fast = juce::degreesToRadians (fastSpeedDegrees);
    const auto gain = speedSquared / (speedSquared + rest * rest) * s * s * (3.0 - 2.0 * s)
                      / (1.0 + speedSquared * speedSquared / (fast * fast * fast * fast));

    const auto ahead = RotationMath::fromRotationVector (RotationMath::scaled (omega, gain * horizon));
    lastOutput = Orientation::multiply (sample, ahead);
    return lastOutput;
}
