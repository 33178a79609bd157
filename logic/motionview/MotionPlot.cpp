#include "logic/motionview/MotionPlot.h"

#include <cmath>

namespace MotionPlot
{
const char* nameOf (Angle angle) noexcept
{
    switch (angle)
    {
        case Angle::yaw:    return "yaw";
        case Angle::pitch:  return "pitch";
        case Angle::roll:   return "roll";
    }

    return "";
}

float angleOf (const MotionHistory::Entry& entry, Angle angle, Trace trace) noexcept
{
    const auto& three = trace == Trace::in ? entry.in : entry.out;

    switch (angle)
    {
        case Angle::yaw:    return three.yaw;
        case Angle::pitch:  return three.pitch;
        case Angle::roll:   return three.roll;
    }

    return 0.0f;
}

Area stripArea (const Area& whole, Angle angle) noexcept
{
    const auto index = (float) static_cast<int> (angle);
    const auto stripHeight = (whole.height - legendHeight - 2.0f * stripGap) / 3.0f;
    return { whole.x, whole.y + legendHeight + index * (stripHeight + stripGap), whole.width, stripHeight };
}

float halfRangeFor (const MotionHistory& history, Angle angle) noexcept
{
    auto largest = 0.0f;

    for (std::size_t i = 0; i < history.size(); ++i)
        for (auto which : { Trace::in, Trace::out })
            largest = std::max (largest, std::abs (angleOf (history[i], angle, which)));

    for (auto range : halfRanges)
        if (largest <= range)
            return range;

    return halfRanges.back();
}

float xFor (double timeSeconds, double newestTime, const Area& strip) noexcept
{
    const auto fromLeft = 1.0 - (newestTime - timeSeconds) / MotionHistory::spanSeconds;
    return strip.x + (float) fromLeft * strip.width;
}

float yFor (float degrees, float halfRange, const Area& strip) noexcept
{
    return strip.y + (0.5f - 0.5f * degrees / halfRange) * strip.height;
}

void trace (const MotionHistory& history, Angle angle, Trace which, float halfRange, const Area& strip,
            std::vector<Point>& points)
{
    points.clear();
    const auto newest = history.newestTime();

    for (std::size_t i = 0; i < history.size(); ++i)
    {
        const auto& entry = history[i];
        const auto value = angleOf (entry, angle, which);
        const auto x = xFor (entry.timeSeconds, newest, strip);

        if (i > 0)
        {
            const auto& before = history[i - 1];
            const auto last = angleOf (before, angle, which);

            if (std::abs (value - last) > 180.0f)
            {
                // Across +-180: on to the edge crossed, then on from the other.
                const auto unwrapped = value > last ? value - 360.0f : value + 360.0f;
                const auto edge = unwrapped > last ? 180.0f : -180.0f;
                const auto share = (edge - last) / (unwrapped - last);
                const auto xBefore = xFor (before.timeSeconds, newest, strip);
                const auto xEdge = xBefore + share * (x - xBefore);
                points.push_back ({ xEdge, yFor (edge, halfRange, strip), false });
                points.push_back ({ xEdge, yFor (-edge, halfRange, strip), true });
            }
        }

        // A pixel's width takes one point (the newest always goes): a fast tracker's
        // samples are more than the strip has columns, and every point costs a redraw.
        const auto wrapped = ! points.empty() && points.back().startsLine && i > 0;

        if (i == 0 || wrapped || i + 1 == history.size() || std::floor (x) > std::floor (points.back().x))
            points.push_back ({ x, yFor (value, halfRange, strip), i == 0 });
    }
}

juce::String outLegend (const MotionSettings& motion)
{
    juce::StringArray stages;

    if (motion.mounting.has_value())
        stages.add ("mounting");

    if (motion.smoothingEnabled)
        stages.add ("smoothing");

    // The reference is always on the path: the identity until the first Reset.
    stages.add ("Reset");

    if (motion.drift.enabled)
        stages.add ("drift pull");

    if (motion.predictionSeconds > 0.0)
        stages.add ("prediction " + juce::String (juce::roundToInt (motion.predictionSeconds * 1000.0)) + " ms");

    return "out: after " + stages.joinIntoString (", ");
}
}
