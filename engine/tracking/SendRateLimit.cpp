#include "engine/tracking/SendRateLimit.h"

void SendRateLimit::changeRate (double maxRate) noexcept
{
    limitRate = maxRate;
    limiter.setMaximumRate (maxRate);
}

bool SendRateLimit::takeDue (double now, double maxRate, Pose& pose) noexcept
{
    if (maxRate != limitRate)
    {
        const auto kept = limiter.due (limiter.dueTime(), pose);
        changeRate (maxRate);
        return kept;
    }

    return limiter.due (now, pose);
}
