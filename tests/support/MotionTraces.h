#pragma once

#include "logic/motion/RotationMath.h"

#include <random>
#include <vector>

/** Synthetic tracker motion shared by the motion tests and the smoothing benchmark. */
namespace MotionTraces
{
/** Sensor noise: a small random rotation, each axis's angle normal with this spread. */
class Noise
{
public:
    Noise (double degrees, unsigned seed) : random (seed), spread (0.0, juce::degreesToRadians (degrees)) {}

    Quaternion operator() (const Quaternion& q)
    {
        const RotationMath::Vector v { spread (random), spread (random), spread (random) };
        const auto angle = RotationMath::length (v);

        if (angle == 0.0)
            return q;

        return Orientation::multiply (q, RotationMath::aboutAxis (RotationMath::scaled (v, 1.0 / angle), angle));
    }

    std::mt19937& generator() { return random; }

private:
    std::mt19937 random;
    std::normal_distribution<double> spread;
};

/** The yaw of a unit quaternion in the program's convention (turning right positive). */
inline double yawDegrees (const Quaternion& q)
{
    return (double) Orientation::toEulerAngles (q).yaw;
}

struct TimedSample
{
    double time;
    double trueYawDegrees;
    Quaternion sample;
};

/** 100 Hz with intervals jittered by +-30 %, 0.3 degrees of noise: 10 s at rest, a turn
    of 90 degrees to the right at 200 degrees a second, 3 s at rest. */
inline std::vector<TimedSample> restTurnRest (unsigned seed, double noiseDegrees = 0.3)
{
    Noise noise (noiseDegrees, seed);
    std::uniform_real_distribution<double> jitter (0.7, 1.3);
    constexpr double turnStart = 10.0, speed = 200.0, turn = 90.0;
    const auto end = turnStart + turn / speed + 3.0;

    std::vector<TimedSample> trace;

    for (double t = 0.0; t < end; t += 0.01 * jitter (noise.generator()))
    {
        const auto yaw = juce::jlimit (0.0, turn, (t - turnStart) * speed);
        trace.push_back ({ t, yaw, noise (Orientation::fromEulerAngles (yaw, 0.0, 0.0)) });
    }

    return trace;
}
} // namespace MotionTraces
