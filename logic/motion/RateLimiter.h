#pragma once

#include <limits>

/** At most so many sends a second to one destination, always of the newest sample.

    A pure decision object: offer() each sample as it comes; it says whether to send it
    now, or keeps it. A kept sample goes out at its slot, through due(), unless a newer
    one replaces it first, so a receiver never gets a stale sample and the last sample
    of a motion always arrives within one period after the motion stops. The caller
    waits until dueTime() (a timer, or the next sample, whichever comes first).
    Slots keep their schedule, so the rate holds exactly however the samples fall.
    No allocation.
    Called on one thread (the one that sends); not thread-safe by itself.
*/
template <typename Sample>
class RateLimiter
{
public:
    /** Sends a second at most; 0 sends every sample. */
    void setMaximumRate (double sendsPerSecond) noexcept
    {
        period = sendsPerSecond > 0.0 ? 1.0 / sendsPerSecond : 0.0;
        nextSlot = -std::numeric_limits<double>::infinity();
        holding = false;
    }

    double getMaximumRate() const noexcept { return period > 0.0 ? 1.0 / period : 0.0; }

    /** A new sample at now (seconds): true to send it now; false when it is kept for
        its slot (replacing any sample kept before). */
    bool offer (const Sample& sample, double now) noexcept
    {
        if (period <= 0.0 || now >= nextSlot)
        {
            takeSlot (now);
            holding = false;
            return true;
        }

        held = sample;
        holding = true;
        return false;
    }

    /** When the kept sample's slot comes: infinity while nothing is kept. */
    double dueTime() const noexcept
    {
        return holding ? nextSlot : std::numeric_limits<double>::infinity();
    }

    /** At or after dueTime(): hands over the kept sample to send, and returns true. */
    bool due (double now, Sample& toSend) noexcept
    {
        if (! holding || now < nextSlot)
            return false;

        takeSlot (now);
        holding = false;
        toSend = held;
        return true;
    }

private:
    void takeSlot (double now) noexcept
    {
        // On schedule while busy; after a quiet spell, the next slot counts from now.
        nextSlot = now - nextSlot >= period ? now + period : nextSlot + period;
    }

    Sample held {};
    double period = 0.0;
    double nextSlot = -std::numeric_limits<double>::infinity();
    bool holding = false;
};
