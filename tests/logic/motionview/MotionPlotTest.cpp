#include "logic/motionview/MotionPlot.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace MotionPlot;

namespace
{
const Area strip { 10.0f, 100.0f, 280.0f, 60.0f };

MotionSample at (double timeSeconds, double inYaw, double outYaw, double pitch = 0.0, double roll = 0.0)
{
    return { timeSeconds, Orientation::fromEulerAngles (inYaw, pitch, roll), Orientation::fromEulerAngles (outYaw, pitch, roll) };
}
} // namespace

TEST (MotionPlot, PutsTheNewestAtTheRightEdgeAndZeroInTheMiddle)
{
    struct Case
    {
        double secondsAgo;
        float x;
    };

    for (const auto c : { Case { 0.0, 290.0f }, Case { 5.0, 150.0f }, Case { 10.0, 10.0f }, Case { 2.5, 220.0f } })
        EXPECT_FLOAT_EQ (xFor (50.0 - c.secondsAgo, 50.0, strip), c.x) << c.secondsAgo << " s ago";

    struct Level
    {
        float degrees, halfRange, y;
    };

    for (const auto c : { Level { 45.0f, 45.0f, 100.0f }, Level { 0.0f, 45.0f, 130.0f }, Level { -45.0f, 45.0f, 160.0f },
                          Level { 90.0f, 180.0f, 115.0f }, Level { -2.5f, 5.0f, 145.0f } })
        EXPECT_FLOAT_EQ (yFor (c.degrees, c.halfRange, strip), c.y) << c.degrees << " of +-" << c.halfRange;

    // The strips in order under the legend, apart by their gap, sharing the height.
    for (const auto h : { largestHeight, smallestHeight })
    {
        const Area whole { 10.0f, 300.0f, 280.0f, h };
        const auto yaw = stripArea (whole, Angle::yaw), pitch = stripArea (whole, Angle::pitch),
                   roll = stripArea (whole, Angle::roll);
        EXPECT_FLOAT_EQ (yaw.y, 300.0f + legendHeight);
        EXPECT_FLOAT_EQ (pitch.y, yaw.y + yaw.height + stripGap);
        EXPECT_FLOAT_EQ (roll.y, pitch.y + pitch.height + stripGap);
        EXPECT_FLOAT_EQ (roll.y + roll.height, 300.0f + h);
        EXPECT_FLOAT_EQ (yaw.height, roll.height);
    }
}

TEST (MotionPlot, TakesTheSmallestScaleThatHoldsBothTraces)
{
    struct Case
    {
        double inYaw, outYaw;
        float yawRange;
    };

    for (const auto c : { Case { 0.3, -0.2, 5.0f }, Case { 3.0, 30.0, 45.0f }, Case { -40.0, 10.0, 45.0f },
                          Case { 100.0, 0.0, 180.0f }, Case { 20.0, 0.0, 20.0f }, Case { -179.0, 179.0, 180.0f } })
    {
        MotionHistory history;
        history.add (at (1.0, 0.0, 0.0));
        history.add (at (2.0, c.inYaw, c.outYaw));
        EXPECT_EQ (halfRangeFor (history, Angle::yaw), c.yawRange) << c.inYaw << ", " << c.outYaw;
        EXPECT_EQ (halfRangeFor (history, Angle::pitch), 5.0f);
    }

    EXPECT_EQ (halfRangeFor (MotionHistory(), Angle::roll), 5.0f);
}

TEST (MotionPlot, DrawsEachTraceAtItsAnglesAndAWrapAtTheEdgesNotAcrossTheStrip)
{
    // A turn through the back: 150, 170, -170 (190), -150 (210), a second apart.
    MotionHistory history;
    const double yaws[] = { 150.0, 170.0, -170.0, -150.0 };

    for (int i = 0; i < 4; ++i)
        history.add (at (10.0 + i, yaws[i], 0.0, 20.0));

    std::vector<Point> points;
    trace (history, Angle::yaw, Trace::in, 180.0f, strip, points);

    // No line joins two points more than half the strip apart: only the edges meet there.
    for (size_t i = 1; i < points.size(); ++i)
    {
        const auto joined = ! points[i].startsLine;
        EXPECT_FALSE (joined && std::abs (points[i].y - points[i - 1].y) >= strip.height / 2.0f)
            << "a line across the strip, from " << points[i - 1].y << " to " << points[i].y;
    }

    // The line runs on to the top edge half way between the samples at 170 and -170,
    // and starts again at the bottom there.
    ASSERT_EQ (points.size(), 6u);
    EXPECT_TRUE (points[0].startsLine);
    EXPECT_FLOAT_EQ (points[2].y, strip.y);
    EXPECT_FLOAT_EQ (points[3].y, strip.y + strip.height);
    EXPECT_TRUE (points[3].startsLine);
    EXPECT_FLOAT_EQ (points[2].x, (xFor (11.0, 13.0, strip) + xFor (12.0, 13.0, strip)) / 2.0f);
    EXPECT_FLOAT_EQ (points[2].x, points[3].x);
    EXPECT_FALSE (points[4].startsLine);
    EXPECT_NEAR (points[5].y, yFor (-150.0f, 180.0f, strip), 1.0e-3f);

    // The other traces: out at 0 all along, pitch at 20 in both, in one line each.
    for (auto [angle, which, degrees] : { std::tuple { Angle::yaw, Trace::out, 0.0f },
                                          std::tuple { Angle::pitch, Trace::in, 20.0f },
                                          std::tuple { Angle::pitch, Trace::out, 20.0f } })
    {
        trace (history, angle, which, 45.0f, strip, points);
        ASSERT_EQ (points.size(), 4u);

        for (size_t i = 0; i < points.size(); ++i)
        {
            EXPECT_EQ (points[i].startsLine, i == 0);
            EXPECT_NEAR (points[i].y, yFor (degrees, 45.0f, strip), 1.0e-3f);
            EXPECT_FLOAT_EQ (points[i].x, xFor (10.0 + (double) i, 13.0, strip));
        }
    }
}

TEST (MotionPlot, NamesTheStagesThatAreOnInThePathsOrder)
{
    MotionSettings motion;
    EXPECT_EQ (outLegend (motion), "out: after Reset");

    motion.smoothingEnabled = true;
    motion.drift.enabled = true;
    EXPECT_EQ (outLegend (motion), "out: after smoothing, Reset, drift pull");

    motion.mounting = Quaternion {};
    motion.drift.enabled = false;
    EXPECT_EQ (outLegend (motion), "out: after mounting, smoothing, Reset");

    // The prediction is last on the path, and says how far ahead it runs.
    motion.predictionSeconds = 0.04;
    EXPECT_EQ (outLegend (motion), "out: after mounting, smoothing, Reset, prediction 40 ms");
}

TEST (MotionPlot, AFastTrackerTakesAPointAPixelTheNewestAmongThem)
{
    // 200 samples a second for ten seconds on a strip 280 pixels wide.
    MotionHistory history;

    for (int i = 0; i <= 2000; ++i)
        history.add (at (i / 200.0, std::sin (i * 0.37) * 3.0, 0.0));

    ASSERT_GT (history.size(), 1900u);
    std::vector<Point> points;
    // Half a pixel in: the newest shares its column with the samples before it.
    const Area strip { 10.5f, 100.0f, 280.0f, 60.0f };
    trace (history, Angle::yaw, Trace::in, 5.0f, strip, points);

    EXPECT_LE (points.size(), (size_t) strip.width + 3);   // a column each, ends included, and the newest
    EXPECT_GE (points.size(), (size_t) strip.width - 2);
    EXPECT_FLOAT_EQ (points.back().x, strip.x + strip.width);
    EXPECT_NEAR (points.back().y, yFor (Orientation::toEulerAngles (Orientation::fromEulerAngles (std::sin (2000 * 0.37) * 3.0, 0.0, 0.0)).yaw, 5.0f, strip), 1.0e-3f);

    for (size_t i = 1; i < points.size(); ++i)
        ASSERT_LE (points[i].x - points[i - 1].x, 2.0f) << "a gap of more than two pixels";
}
