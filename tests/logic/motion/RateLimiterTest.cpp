#include "logic/motion/RateLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
struct Sent
{
    double time;
    int sample;
};

// Samples numbered 0, 1, 2, ... arriving at the given times; the caller sends what
// the limiter says, and waits for its due time between samples and after the last.
std::vector<Sent> run (RateLimiter<int>& limiter, const std::vector<double>& arrivals)
{
    std::vector<Sent> sent;
    int kept = 0;

    for (size_t i = 0; i < arrivals.size(); ++i)
    {
        while (limiter.dueTime() < arrivals[i])
        {
            const auto at = limiter.dueTime();
            EXPECT_TRUE (limiter.due (at, kept));
            sent.push_back ({ at, kept });
        }

        if (limiter.offer ((int) i, arrivals[i]))
            sent.push_back ({ arrivals[i], (int) i });
    }

    if (std::isfinite (limiter.dueTime()))
    {
        const auto at = limiter.dueTime();
        EXPECT_TRUE (limiter.due (at, kept));
        sent.push_back ({ at, kept });
    }

    return sent;
}

std::vector<double> everyMillisecond (double seconds)
{
    std::vector<double> times;

    for (int i = 0; i < (int) (seconds * 1000.0); ++i)
        times.push_back (i * 0.001);

    return times;
}

// The newest sample that had arrived by a moment.
int newestAt (const std::vector<double>& arrivals, double time)
{
    return (int) (std::upper_bound (arrivals.begin(), arrivals.end(), time) - arrivals.begin()) - 1;
}
} // namespace

TEST (RateLimiter, SixtyASecondOfTheNewestFromAThousand)
{
    RateLimiter<int> limiter;
    limiter.setMaximumRate (60.0);
    const auto arrivals = everyMillisecond (5.0);
    const auto sent = run (limiter, arrivals);

    for (int second = 0; second < 5; ++second)
    {
        const auto inSecond = std::count_if (sent.begin(), sent.end(), [&] (const Sent& s)
                                             { return s.time >= second && s.time < second + 1; });
        EXPECT_NEAR ((double) inSecond, 60.0, 1.0) << "second " << second;
    }

    for (size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ (sent[i].sample, newestAt (arrivals, sent[i].time)) << sent[i].time;

        if (i > 0)
        {
            EXPECT_GE (sent[i].time - sent[i - 1].time, 1.0 / 60.0 - 1.0e-9);
        }
    }

    // The motion's last sample arrives, and within a period after it stops.
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent.back().sample, (int) arrivals.size() - 1);
    EXPECT_LE (sent.back().time, arrivals.back() + 1.0 / 60.0);
}

TEST (RateLimiter, ZeroSendsEverySampleAtOnce)
{
    RateLimiter<int> limiter;
    limiter.setMaximumRate (0.0);
    const auto arrivals = everyMillisecond (1.0);
    const auto sent = run (limiter, arrivals);

    ASSERT_EQ (sent.size(), arrivals.size());

    for (size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ (sent[i].sample, (int) i);
        EXPECT_EQ (sent[i].time, arrivals[i]);
    }
}

TEST (RateLimiter, ASampleAfterAQuietSpellGoesAtOnceAndOnlyOnce)
{
    RateLimiter<int> limiter;
    limiter.setMaximumRate (60.0);
    int kept = -1;

    EXPECT_TRUE (limiter.offer (1, 0.0));
    EXPECT_TRUE (limiter.offer (2, 5.0));
    EXPECT_FALSE (limiter.offer (3, 5.001));
    EXPECT_FALSE (limiter.due (5.01, kept));
    EXPECT_TRUE (limiter.due (5.0 + 1.0 / 60.0, kept));
    EXPECT_EQ (kept, 3);
    EXPECT_FALSE (limiter.due (6.0, kept));
    EXPECT_EQ (limiter.dueTime(), std::numeric_limits<double>::infinity());
}
