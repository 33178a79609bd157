#pragma once

#include "logic/orientation/Orientation.h"

#include <array>
#include <atomic>
#include <cstddef>

/** One sample as the motion plot sees it: when it arrived and its two poses. */
struct MotionSample
{
    double timeSeconds = 0.0;
    Quaternion in;    // as the tracker sent it: the input key applied, before any stage
    Quaternion out;   // as it goes out, after every stage: the pose that is sent
};

/**
    Samples handed from the engine's input to the window's plot: a fixed ring with one
    writer and one reader, no lock and no allocation after construction. The writer
    never touches a slot the reader has not read yet: a push into a full ring drops
    the sample (the reader lagged), so the reader never sees a slot half written.

    Threads: push on the writer's (the engine pushes from whichever input thread holds
    its pose lock, so one at a time); drain and discard on the reader's (the message
    thread).
*/
class MotionRing
{
public:
    /** At 30 reads a second this holds a second and a half of a 300 Hz tracker between them. */
    static constexpr std::size_t capacity = 512;

    /** [writer] Adds a sample; false when the ring is full and the sample was dropped. */
    bool push (const MotionSample& sample) noexcept
    {
        const auto write = writeIndex.load (std::memory_order_relaxed);

        if (write - readIndex.load (std::memory_order_acquire) >= capacity)
            return false;

        slots[write % capacity] = sample;
        writeIndex.store (write + 1, std::memory_order_release);
        return true;
    }

    /** [reader] Hands every sample pushed since the last drain to fn, oldest first, and
        returns how many. */
    template <typename Fn>
    std::size_t drain (Fn&& fn)
    {
        const auto read = readIndex.load (std::memory_order_relaxed);
        const auto write = writeIndex.load (std::memory_order_acquire);

        for (auto i = read; i != write; ++i)
            fn (slots[i % capacity]);

        readIndex.store (write, std::memory_order_release);
        return write - read;
    }

    /** [reader] Forgets what was pushed and not read. */
    void discard() noexcept
    {
        readIndex.store (writeIndex.load (std::memory_order_acquire), std::memory_order_release);
    }

private:
    std::array<MotionSample, capacity> slots {};
    std::atomic<std::size_t> writeIndex { 0 }, readIndex { 0 };
};
