// A logic file including a header of its own tier: compiles.
#include "logic/motion/RateLimiter.h"

int main()
{
    RateLimiter<int> limiter;
    limiter.setMaximumRate (60.0);
    return limiter.offer (1, 0.0) ? 0 : 1;
}
