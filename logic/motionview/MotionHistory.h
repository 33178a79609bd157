#pragma once

#include "logic/motionview/MotionRing.h"

#include <cstddef>
#include <vector>

/**
    The last seconds of motion as the plot draws them: each sample's arrival time and
    its two poses as yaw, pitch and roll in degrees, oldest first. Its room is taken
    once, when it is made; a tracker faster than the room allows for the whole span is
    thinned to evenly spaced samples (at most capacity of them in span seconds), so the
    span always fits.

    [one thread] Not thread-safe: the window's message thread owns it.
*/
class MotionHistory
{
public:
    /** One sample's angles. */
    struct Entry
    {
        double timeSeconds = 0.0;
        EulerAngles in, out;
    };

    /** The seconds kept behind the newest sample. */
    static constexpr double spanSeconds = 10.0;

    /** Room for 200 samples a second over the span: more than the plot's pixels show. */
    static constexpr std::size_t capacity = 2048;

    MotionHistory();

    /** Adds a sample, its quaternions turned into angles; one that comes sooner after
        the last kept than the thinning allows is passed over. */
    void add (const MotionSample& sample);

    /** Forgets every sample. */
    void clear() noexcept;

    /** The samples within spanSeconds of the newest, oldest first. */
    std::size_t size() const noexcept   { return count; }
    /** See size: 0 is the oldest within the span. */
    const Entry& operator[] (std::size_t index) const noexcept;

    bool isEmpty() const noexcept   { return count == 0; }
    /** The newest sample's time; 0 while empty. */
    double newestTime() const noexcept;

private:
    std::vector<Entry> entries;   // a ring: count entries ending at newest
    std::size_t newest = 0, count = 0;
};
