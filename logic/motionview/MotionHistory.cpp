#include "logic/motionview/MotionHistory.h"

namespace
{
    // Samples closer together than this are thinned, so the ring holds the whole span.
    constexpr double minimumSpacing = MotionHistory::spanSeconds / (double) MotionHistory::capacity;
}

MotionHistory::MotionHistory()
    : entries (capacity)
{
}

void MotionHistory::add (const MotionSample& sample)
{
    if (count > 0 && sample.timeSeconds < entries[newest].timeSeconds + minimumSpacing)
        return;

    newest = count == 0 ? 0 : (newest + 1) % capacity;
    entries[newest] = { sample.timeSeconds, Orientation::toEulerAngles (sample.in),
                        Orientation::toEulerAngles (sample.out) };

    if (count < capacity)
        ++count;

    // Those older than the span behind the newest go.
    while (count > 1 && (*this)[0].timeSeconds < sample.timeSeconds - spanSeconds)
        --count;
}

void MotionHistory::clear() noexcept
{
    count = 0;
    newest = 0;
}

const MotionHistory::Entry& MotionHistory::operator[] (std::size_t index) const noexcept
{
    return entries[(newest + capacity + 1 - count + index) % capacity];
}

double MotionHistory::newestTime() const noexcept
{
    return count == 0 ? 0.0 : entries[newest].timeSeconds;
}
