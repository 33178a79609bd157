#include "logic/motionview/MotionHistory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
// A sample whose yaw tells its number, out turned 10 degrees further than in.
MotionSample numbered (int number, double timeSeconds)
{
    const auto yaw = -170.0 + 0.01 * (number % 30000);
    return { timeSeconds, Orientation::fromEulerAngles (yaw, 0.0, 0.0), Orientation::fromEulerAngles (yaw + 10.0, 0.0, 0.0) };
}

int numberOf (const MotionSample& s)
{
    return (int) std::lround ((Orientation::toEulerAngles (s.in).yaw + 170.0) / 0.01);
}
} // namespace

//==============================================================================
TEST (MotionRing, HandsOverEverySampleInOrderAndDropsWhatAFullRingHasNoRoomFor)
{
    MotionRing ring;
    std::vector<int> seen;
    const auto collect = [&seen] (const MotionSample& s) { seen.push_back (numberOf (s)); };

    // Round the ring a few times, a drain every 100 samples.
    for (int i = 0; i < 3 * (int) MotionRing::capacity; ++i)
    {
        ASSERT_TRUE (ring.push (numbered (i, i)));

        if (i % 100 == 99)
            ring.drain (collect);
    }

    ring.drain (collect);
    ASSERT_EQ (seen.size(), 3 * MotionRing::capacity);

    for (size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ (seen[i], (int) i);

    // Full: the newest are dropped, the ones in the ring stay as they were.
    seen.clear();

    for (int i = 0; i < (int) MotionRing::capacity; ++i)
        ASSERT_TRUE (ring.push (numbered (i, i)));

    EXPECT_FALSE (ring.push (numbered (9999, 9999)));
    EXPECT_EQ (ring.drain (collect), MotionRing::capacity);
    EXPECT_EQ (seen.front(), 0);
    EXPECT_EQ (seen.back(), (int) MotionRing::capacity - 1);

    // Discarded samples are never read.
    ring.push (numbered (1, 1));
    ring.discard();
    EXPECT_EQ (ring.drain (collect), 0u);
}

TEST (MotionRing, AReaderOnAnotherThreadSeesEverySampleWholeAndInOrder)
{
    MotionRing ring;
    constexpr int total = 200000;
    std::atomic<bool> done { false };

    std::thread writer ([&]
    {
        for (int i = 0; i < total; ++i)
            while (! ring.push (numbered (i, i)))
                std::this_thread::yield();

        done = true;
    });

    int expected = 0;
    bool whole = true;

    const auto check = [&] (const MotionSample& s)
    {
        // A slot read while written would mix two samples' numbers.
        const auto n = numberOf (s);
        const auto outYaw = Orientation::toEulerAngles (s.out).yaw;
        whole = whole && n == expected % 30000 && s.timeSeconds == expected
                && std::abs (std::remainder (outYaw - Orientation::toEulerAngles (s.in).yaw - 10.0, 360.0)) < 1.0e-3;
        ++expected;
    };

    while (! done.load())
        ring.drain (check);

    ring.drain (check);
    writer.join();

    EXPECT_TRUE (whole);
    EXPECT_EQ (expected, total);
}

//==============================================================================
TEST (MotionHistory, KeepsTheLastTenSecondsAsAnglesThinningAFastTracker)
{
    struct Case
    {
        double rateHz, seconds;
        size_t atMost;
    };

    // 100 Hz: every sample of the last ten seconds; 1000 Hz: thinned to fit, still ten seconds.
    for (const auto c : { Case { 100.0, 15.0, 1001 }, Case { 1000.0, 12.0, MotionHistory::capacity } })
    {
        SCOPED_TRACE (c.rateHz);
        MotionHistory history;
        const auto count = (int) (c.rateHz * c.seconds);

        for (int i = 0; i <= count; ++i)
            history.add (numbered (i, 100.0 + i / c.rateHz));

        ASSERT_GT (history.size(), 0u);
        EXPECT_LE (history.size(), c.atMost);
        EXPECT_DOUBLE_EQ (history.newestTime(), 100.0 + c.seconds);
        EXPECT_GE (history[0].timeSeconds, history.newestTime() - MotionHistory::spanSeconds);
        EXPECT_LT (history[0].timeSeconds, history.newestTime() - MotionHistory::spanSeconds + 0.02);

        for (size_t i = 1; i < history.size(); ++i)
            ASSERT_GT (history[i].timeSeconds, history[i - 1].timeSeconds);

        // The newest's angles: in as sent, out 10 degrees further.
        const auto& last = history[history.size() - 1];
        const auto sent = numbered (count, 0.0);
        EXPECT_FLOAT_EQ (last.in.yaw, Orientation::toEulerAngles (sent.in).yaw);
        EXPECT_FLOAT_EQ (last.out.yaw, Orientation::toEulerAngles (sent.out).yaw);
    }

    MotionHistory history;
    history.add (numbered (0, 1.0));
    history.clear();
    EXPECT_TRUE (history.isEmpty());
    EXPECT_EQ (history.size(), 0u);
}
