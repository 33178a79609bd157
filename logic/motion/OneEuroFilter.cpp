#include "logic/motion/OneEuroFilter.h"

#include "logic/motion/RotationMath.h"

namespace
{
// The smoothing factor of a first-order low-pass with this cut-off over this step.
double alphaFor (double cutoffHz, double interval) noexcept
{
    const auto tau = 1.0 / (juce::MathConstants<double>::twoPi * cutoffHz);
    return 1.0 / (1.0 + tau / interval);
}

// Samples read in one burst arrive at the same moment; they still count as a little
// apart, which keeps the speed finite and the step small.
constexpr double shortestInterval = 0.0005;
}

OneEuroFilter::Settings OneEuroFilter::settingsFor (Strength strength) noexcept
{
    // Tuned on a 100 Hz trace with 0.3 degrees of noise: medium leaves about a sixth of
    // the jitter at rest and trails a turn at 200 degrees a second by under 8 ms; light
    // smooths less with less lag, strong smooths more and trails by about 15 ms.
    switch (strength)
    {
        case Strength::light:  return { 0.5, 0.25 };
        case Strength::medium: return { 0.1, 0.16 };
        case Strength::strong: return { 0.05, 0.08 };
    }

    return {};
}

OneEuroFilter::OneEuroFilter (Settings s) noexcept : settings (s) {}

Quaternion OneEuroFilter::process (const Quaternion& sampleIn, double timeSeconds) noexcept
{
    // A sample with no direction would poison every output after it.
    auto unit = sampleIn;

    if (! Orientation::normalise (unit) || ! std::isfinite (timeSeconds))
        return primed ? output : Quaternion {};

    if (! primed)
    {
        primed = true;
        output = lastSample = unit;
        lastTime = timeSeconds;
        velocity[0] = velocity[1] = velocity[2] = 0.0;
        return output;
    }

    const auto interval = std::max (shortestInterval, timeSeconds - lastTime);
    lastTime = timeSeconds;

    // The angular velocity from the last sample to this one, as a vector, low-passed
    // before its length is taken: as in the one-dimensional filter, where the signed
    // derivative is smoothed, the noise's back-and-forth cancels instead of adding up
    // as speed, and a movement counts the same however many samples carry it.
    const auto sample = RotationMath::nearestTo (unit, output);
    const auto delta = RotationMath::nearestTo (Orientation::relativeTo (lastSample, sample), Quaternion {});
    lastSample = sample;
    const auto sine = std::sqrt (delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    const auto perSine = sine > 0.0 ? juce::radiansToDegrees (2.0 * std::atan2 (sine, delta.w)) / (sine * interval) : 0.0;
    const auto speedAlpha = alphaFor (speedCutoffHz, interval);

    velocity[0] += speedAlpha * (delta.x * perSine - velocity[0]);
    velocity[1] += speedAlpha * (delta.y * perSine - velocity[1]);
    velocity[2] += speedAlpha * (delta.z * perSine - velocity[2]);
    const auto speed = std::sqrt (velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);

    // An expert's zero would freeze the output where it is.
    const auto cutoff = std::max (0.001, settings.minCutoffHz + std::max (0.0, settings.beta) * speed);
    output = RotationMath::slerp (output, sample, alphaFor (cutoff, interval));
    return output;
}
