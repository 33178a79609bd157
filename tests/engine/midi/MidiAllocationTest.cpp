#include "engine/midi/MidiTrackerInput.h"
#include "logic/input/Ht1Decoder.h"
#include "logic/input/MrHeadTrackerDecoder.h"
#include "support/FakeMidiDevices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

/*  A MIDI tracker sends up to a few thousand bytes a second, read on the system's
    MIDI thread beside audio software: decoding them and handing a sample on must
    not allocate. This executable counts the operator new calls of the thread that
    asks for it (the decoders use nothing else).
*/

namespace
{
thread_local bool countingThisThread = false;
std::atomic<int> allocations { 0 };

void* allocate (std::size_t size)
{
    if (countingThisThread)
        ++allocations;

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

struct Counting
{
    Counting()   { allocations = 0; countingThisThread = true; }
    ~Counting()  { countingThisThread = false; }
};

using Bytes = std::vector<std::uint8_t>;

// An HT1 quaternion message with real-time bytes inside, a cut-short one, another
// maker's; then MrHeadTracker's eight control changes with running status.
Bytes mixedStream()
{
    Bytes b { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x01, 0x08, 0xf8, 0x00, 0x78, 0x00, 0x08, 0x00, 0x78, 0x00, 0xf7,
              0xf0, 0x00, 0x21, 0x42, 0x40, 0x01, 0x08, 0x90, 0x3c, 0x40,
              0xf0, 0x00, 0x21, 0x43, 0x40, 0x01, 0xf7,
              0xb0, 0x30, 0x7e, 0x10, 0x7f, 0x31, 0x7f, 0xfe, 0x11, 0x3f,
              0x32, 0x7f, 0x12, 0x3f, 0x33, 0x7f, 0x13, 0x3f };
    return b;
}
}

void* operator new (std::size_t size)                                   { return allocate (size); }
void* operator new[] (std::size_t size)                                 { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void operator delete (void* p) noexcept                                 { std::free (p); }
void operator delete[] (void* p) noexcept                               { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                    { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                  { std::free (p); }

TEST (MidiAllocation, TheDecodersReadBytesWithoutAllocating)
{
    const auto stream = mixedStream();
    Ht1Decoder ht1;
    MrHeadTrackerDecoder mr;
    int samples = 0;
    double now = 0.0;

    {
        Counting counting;

        for (int pass = 0; pass < 100; ++pass)
        {
            for (auto b : stream)
            {
                samples += ht1.push (b).kind == Ht1Decoder::Result::Kind::sample ? 1 : 0;
                samples += mr.push (b, now).hasSample ? 1 : 0;
            }

            now += 10.0;
            samples += mr.poll (now).hasSample ? 1 : 0;
        }
    }

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (samples, 200) << "one HT1 and one MrHeadTracker sample a pass";
}

TEST (MidiAllocation, TheInputHandsSamplesOnWithoutAllocating)
{
    FakeMidiDevices devices;
    devices.plugIn ("Head Tracker");
    std::atomic<int> samples { 0 };
    double now = 1000.0;
    MidiTrackerInput input (devices, { [&samples] (const Quaternion&) { ++samples; } }, [&now] { return now; });
    ASSERT_TRUE (input.connect ("Head Tracker", true));

    const auto stream = mixedStream();
    const juce::String name ("Head Tracker");

    {
        Counting counting;

        for (int pass = 0; pass < 100; ++pass)
        {
            ASSERT_TRUE (devices.send (name, stream));
            now += 10.0;
        }
    }

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (samples.load(), 200);
}
