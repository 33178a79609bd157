#pragma once

#include "support/MotionTraces.h"
#include "logic/motion/OneEuroFilter.h"

#include <cmath>
#include <functional>

/** The smoothing figures on the rest-turn-rest trace: the jitter at rest and the lag
    (behind or ahead) in the middle half of the turn, for the 1-euro filter and for an
    exponential moving average tuned to leave the same jitter at rest. Deterministic
    for a seed. */
namespace SmoothingFigures
{
using Filter = std::function<Quaternion (const Quaternion&, double)>;

struct Figures
{
    double inputJitter = 0.0;  // degrees, standard deviation of yaw from 2 s to 10 s
    double outputJitter = 0.0;
    double lagMs = 0.0;        // mean distance from the true yaw, middle half of the turn;
                               // ahead counts as much as behind, so an overshoot is no gain
};

inline Figures measure (const std::vector<MotionTraces::TimedSample>& trace, const Filter& filter)
{
    constexpr double turnStart = 10.0, turnEnd = 10.45;
    const auto quarter = (turnEnd - turnStart) / 4.0;

    double n = 0.0, inSum = 0.0, inSquares = 0.0, outSum = 0.0, outSquares = 0.0;
    double lagSum = 0.0, lagCount = 0.0;

    for (const auto& s : trace)
    {
        const auto outYaw = MotionTraces::yawDegrees (filter (s.sample, s.time));

        if (s.time >= 2.0 && s.time < 10.0)
        {
            const auto inYaw = MotionTraces::yawDegrees (s.sample);
            n += 1.0;
            inSum += inYaw;
            inSquares += inYaw * inYaw;
            outSum += outYaw;
            outSquares += outYaw * outYaw;
        }
        else if (s.time >= turnStart + quarter && s.time <= turnEnd - quarter)
        {
            lagSum += std::abs (s.trueYawDegrees - outYaw) / 200.0 * 1000.0;
            lagCount += 1.0;
        }
    }

    Figures f;
    f.inputJitter = std::sqrt (inSquares / n - (inSum / n) * (inSum / n));
    f.outputJitter = std::sqrt (outSquares / n - (outSum / n) * (outSum / n));
    f.lagMs = lagSum / lagCount;
    return f;
}

inline Figures oneEuro (const std::vector<MotionTraces::TimedSample>& trace, OneEuroFilter::Settings settings)
{
    OneEuroFilter filter (settings);
    return measure (trace, [&] (const Quaternion& q, double t) { return filter.process (q, t); });
}

/** An exponential moving average on rotations with time constant tau, from arrival times. */
inline Figures movingAverage (const std::vector<MotionTraces::TimedSample>& trace, double tau)
{
    Quaternion output;
    double last = -1.0;

    return measure (trace, [&] (const Quaternion& q, double t)
    {
        if (last < 0.0)
            output = q;
        else
            output = RotationMath::slerp (output, q, 1.0 / (1.0 + tau / std::max (1.0e-4, t - last)));

        last = t;
        return output;
    });
}

/** The moving average's figures with the time constant that leaves the jitter given. */
inline Figures movingAverageWithJitter (const std::vector<MotionTraces::TimedSample>& trace, double jitter)
{
    double low = 0.0, high = 2.0;
    Figures f;

    for (int i = 0; i < 40; ++i)
    {
        const auto tau = 0.5 * (low + high);
        f = movingAverage (trace, tau);
        (f.outputJitter > jitter ? low : high) = tau;
    }

    return f;
}
} // namespace SmoothingFigures
