#include "logic/motion/DriftPull.h"

#include <cmath>

namespace
{
double wrapDegrees (double degrees) noexcept
{
    return std::remainder (degrees, 360.0);
}

// A tracker that stops sending for a while must not come back with one huge step.
constexpr double longestInterval = 1.0;

// The creep is learned by an integrator on the pull's error. Its time constant, a
// fraction of the pull's, makes the pair lightly underdamped: a steady creep is taken
// up within about two of the pull's time constants, overshooting by about a quarter.
constexpr double learningFraction = 0.75;
}

DriftPull::DriftPull (Settings s) noexcept : settings (s) {}

void DriftPull::setSettings (Settings newSettings) noexcept
{
    if (! newSettings.enabled)
        clear();

    settings = newSettings;
}

Quaternion DriftPull::process (const Quaternion& relative, double timeSeconds) noexcept
{
    if (! settings.enabled)
        return relative;

    const auto& q = relative;
    const auto yaw = juce::radiansToDegrees (std::atan2 (2.0 * (q.z * q.w + q.y * q.x),
                                                         1.0 - 2.0 * (q.y * q.y + q.z * q.z)));

    if (! std::isfinite (yaw) || ! std::isfinite (timeSeconds))
        return relative;

    if (! primed)
    {
        primed = true;
        lastTime = timeSeconds;
    }

    const auto interval = juce::jlimit (0.0, longestInterval, timeSeconds - lastTime);
    lastTime = timeSeconds;

    const auto tau = std::max (1.0, settings.timeConstantSeconds);
    const auto error = wrapDegrees (yaw - offset);

    if (std::abs (error) <= settings.windowDegrees)
    {
        const auto learning = learningFraction * tau;
        offset += error * (1.0 - std::exp (-interval / tau));
        rate += error * interval / (learning * learning);
    }

    offset = wrapDegrees (offset + rate * interval);

    // Turning about the world's vertical, on the left, changes the yaw alone.
    return Orientation::multiply (Orientation::aboutAxis (2, -offset), relative);
}

void DriftPull::reset() noexcept
{
    offset = 0.0;
}

void DriftPull::clear() noexcept
{
    offset = rate = 0.0;
    primed = false;
}
