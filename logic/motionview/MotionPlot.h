#pragma once

#include "logic/motion/MotionSettings.h"
#include "logic/motionview/MotionHistory.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/**
    The motion plot as numbers: where each sample of the history goes, in three strips
    (yaw, pitch, roll) under a legend, each strip showing its angle as the tracker sent
    it ("in") and as it goes out ("out") over the last MotionHistory::spanSeconds. The
    window only strokes the lines it is given.

    A strip's vertical scale is centred on 0 (straight ahead, where the Reset reference
    and the drift pull bring the heading home) and is the smallest of halfRanges that
    holds every angle of both its traces, so a head at rest shows its jitter and a full
    turn still fits. The newest sample is at the right edge, spanSeconds before it at
    the left.

    Pure functions: [any thread].
*/
namespace MotionPlot
{
    /** A rectangle in the window's pixels. */
    struct Area
    {
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    };

    /** A point of a trace; startsLine: not joined to the point before. */
    struct Point
    {
        float x = 0.0f, y = 0.0f;
        bool startsLine = false;
    };

    enum class Angle { yaw, pitch, roll };
    enum class Trace { in, out };

    inline constexpr std::array<Angle, 3> angles { Angle::yaw, Angle::pitch, Angle::roll };

    /** The scales a strip may take, in degrees either side of 0. */
    inline constexpr std::array<float, 6> halfRanges { 5.0f, 10.0f, 20.0f, 45.0f, 90.0f, 180.0f };

    /** The layout, in pixels: the legend's two lines, then the three strips sharing
        the rest, with gaps between. The plot takes the room its page leaves, between
        these two heights. */
    inline constexpr float legendHeight = 28.0f, stripGap = 4.0f;
    inline constexpr float largestHeight = 144.0f, smallestHeight = 80.0f;

    /** "yaw", "pitch", "roll". */
    const char* nameOf (Angle angle) noexcept;

    /** One angle of one trace of an entry, in degrees. */
    float angleOf (const MotionHistory::Entry& entry, Angle angle, Trace trace) noexcept;

    /** The strip of an angle within the plot's whole area. */
    Area stripArea (const Area& whole, Angle angle) noexcept;

    /** The smallest of halfRanges holding every angle of both traces (the smallest
        while the history is empty). */
    float halfRangeFor (const MotionHistory& history, Angle angle) noexcept;

    /** Time to x: newestTime at the right edge, spanSeconds before it at the left. */
    float xFor (double timeSeconds, double newestTime, const Area& strip) noexcept;

    /** Degrees to y: +halfRange at the top, 0 in the middle, -halfRange at the bottom. */
    float yFor (float degrees, float halfRange, const Area& strip) noexcept;

    /** The points of one trace in its strip, oldest first, into points (emptied
        first; no allocation once it has held as many): at most one a pixel of the
        strip's width, the newest always among them. A step of more than 180
        degrees is the angle wrapping at +-180: the line runs on to the edge it
        crossed and starts again at the other, never across the strip. */
    void trace (const MotionHistory& history, Angle angle, Trace which, float halfRange, const Area& strip,
                std::vector<Point>& points);

    /** The legend's line for "out": the stages that are on, in the path's order, e.g.
        "out: after smoothing, Reset, drift pull". */
    juce::String outLegend (const MotionSettings& motion);

    /** The legend's line for "in". */
    inline constexpr const char* inLegend = "in: as the tracker sent it";
}
