#pragma once

#include "logic/motion/RateLimiter.h"
#include "logic/orientation/Orientation.h"

/**
    One destination's send-rate limit (OutputSettings::maxRate): the schedule of its
    slots and the pose kept for the next one. It sits beside its destination in the
    output bank and goes with it when a new configuration keeps that destination.

    [the sending threads: the input thread that processes samples and the due sender]
    Not thread-safe by itself: the output bank calls it under its lock. No allocation.
*/
class SendRateLimit
{
public:
    /** What a destination's messages are made from: the pose relative to the Reset
        reference and its roll, pitch and yaw in degrees. Kept whole while the limit
        holds it back, and scaled and encoded only when it goes out. */
    struct Pose
    {
        Quaternion relative;
        EulerAngles angles;
    };

    /** [sending threads] A new pose at now (seconds), under a limit of maxRate message
        sets a second (0: none). True to send it now; false when it is kept for its
        slot (see dueTime and takeDue), replacing any pose kept before. A maxRate that
        differs from the last one given starts a new schedule; a pose still kept is
        dropped then, since the one given is newer. Without a limit this is a
        comparison or two. */
    bool offer (const Pose& pose, double now, double maxRate) noexcept
    {
        if (maxRate != limitRate)
            changeRate (maxRate);

        return limitRate <= 0.0 || limiter.offer (pose, now);
    }

    /** [sending threads] When the kept pose's slot comes: infinity while none is kept. */
    double dueTime() const noexcept   { return limiter.dueTime(); }

    /** [sending threads] Hands over the kept pose once its slot has come by now, and
        returns true. When the limit is no longer maxRate, a kept pose goes at once (a
        change of the limit never loses the last pose of a motion) and the new
        schedule starts. */
    bool takeDue (double now, double maxRate, Pose& pose) noexcept;

private:
    void changeRate (double maxRate) noexcept;

    double limitRate = 0.0;   // the rate in force (0: none)
    RateLimiter<Pose> limiter;
};
