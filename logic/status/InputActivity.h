#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>

/**
    How busy the tracker input is: samples taken, samples dropped as malformed, and
    other programs' messages passed over.

    The input's thread (the serial reader's, or the UDP input's) only bumps
    atomic counters, so a sample costs no clock reading and no lock. The message
    thread reads them now and then through a Meter, which turns the counts into a
    rate and a time since the last sample.
*/
class InputActivity
{
public:
    /** [input thread] One sample reached the output. */
    void countSample() noexcept     { samples.fetch_add (1, std::memory_order_relaxed); }

    /** [input thread] One sample was dropped: a line, message or datagram for the
        tracker input that it cannot read, or a quaternion without a direction (all
        zero, not a number).
    */
    void countMalformed() noexcept  { malformed.fetch_add (1, std::memory_order_relaxed); }

    /** [input thread] One message for another program came on the tracker's port (OSC
        at an address the tracker input does not read); it is ignored. */
    void countOther() noexcept      { others.fetch_add (1, std::memory_order_relaxed); }

    /** [input thread] One datagram came from a sender the tracker port does not take
        (trackerFrom): ignored unread. */
    void countElsewhere() noexcept  { elsewhere.fetch_add (1, std::memory_order_relaxed); }

    /** [input thread] The entry of the tracker apps' forms that read the last OSC
        sample; -1 for the built-in addresses and opentrack. */
    void noteForm (int form) noexcept   { lastForm.store (form, std::memory_order_relaxed); }

    /** [any thread] See noteForm; -1 also before any sample. */
    int getLastForm() const noexcept    { return lastForm.load (std::memory_order_relaxed); }

    /** How many different addresses of other programs' messages are kept, and the
        longest kept whole (a longer one is cut, with "..."). */
    static constexpr int maxAddressesKept = 3;
    static constexpr size_t longestAddressKept = 60;

    /** [input thread] Keeps an address of another program's message when it is among
        the first maxAddressesKept different ones since forgetSeen. Allocates nothing;
        once they are kept, not even a lock is taken. */
    void noteOtherAddress (std::string_view address) noexcept;

    /** [message thread] The addresses kept, in the order they first came. */
    juce::StringArray getOtherAddresses() const;

    /** [message thread] A new input: no form read yet, no address kept. */
    void forgetSeen() noexcept;

    /** [any thread] Totals since the engine was made. */
    std::uint64_t getSamples() const noexcept     { return samples.load (std::memory_order_relaxed); }
    std::uint64_t getMalformed() const noexcept   { return malformed.load (std::memory_order_relaxed); }
    std::uint64_t getOthers() const noexcept      { return others.load (std::memory_order_relaxed); }
    std::uint64_t getElsewhere() const noexcept   { return elsewhere.load (std::memory_order_relaxed); }

    /** What a Meter makes of the counts. */
    struct Reading
    {
        /** Samples per second over the last whole second (0 until one has passed). */
        double samplesPerSecond = 0.0;

        /** Samples dropped as malformed during that same second, and since the input started. */
        std::uint64_t malformedLastSecond = 0;
        std::uint64_t malformedSinceStart = 0;

        /** Other programs' messages during that same second, and since the input started. */
        std::uint64_t otherLastSecond = 0;
        std::uint64_t otherSinceStart = 0;

        /** Datagrams from senders not taken during that same second, and since the input started. */
        std::uint64_t elsewhereLastSecond = 0;
        std::uint64_t elsewhereSinceStart = 0;

        /** True once a sample has come since the input started. */
        bool hadSample = false;

        /** Seconds since the last sample, or since the input started when none has come. */
        double secondsSinceSample = 0.0;
    };

    /**
        Turns the counters into a Reading. Time comes from the caller (milliseconds on
        a steady clock), and a sample is taken to have come at the first reading that
        sees the count move, so the time since the last sample is as fine as the
        readings are frequent (the window reads every 50 ms).
        [message thread]
    */
    class Meter
    {
    public:
        /** A new input starts: counting begins again from the counters' present values. */
        void restart (const InputActivity& activity, double nowMs);

        /** A new input started a little earlier, when the sample and malformed counters
            stood at these values: what came since counts as its own. (Other programs'
            messages come only to the OSC input, never counted at a serial port's opening.) */
        void restartFrom (const InputActivity& activity, std::uint64_t samplesAtStart,
                          std::uint64_t malformedAtStart, double nowMs);

        /** Reads the counters. */
        Reading read (const InputActivity& activity, double nowMs);

    private:
        std::uint64_t startSamples = 0, startMalformed = 0, startOthers = 0;
        std::uint64_t windowSamples = 0, windowMalformed = 0, windowOthers = 0, lastSeenSamples = 0;
        double windowStartMs = 0.0, lastSampleMs = 0.0;
        bool hadSample = false;
        double rate = 0.0;
        std::uint64_t malformedInWindow = 0, othersInWindow = 0;
        std::uint64_t startElsewhere = 0, windowElsewhere = 0, elsewhereInWindow = 0;
    };

private:
    std::atomic<std::uint64_t> samples { 0 }, malformed { 0 }, others { 0 }, elsewhere { 0 };
    std::atomic<int> lastForm { -1 };

    // The addresses kept: written by the input thread, read by the message thread,
    // both under addressLock; addressesKept lets the input thread skip the lock once full.
    mutable std::mutex addressLock;
    std::array<std::array<char, longestAddressKept + 4>, maxAddressesKept> addresses {};
    int addressCount = 0;
    std::atomic<int> addressesKept { 0 };
};
