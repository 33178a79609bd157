#pragma once

#include "engine/serial/SerialPort.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace TestSupport
{
    /** Every serial open takes as long as a Bluetooth port's whose headset is off: it
        is held until the test releases it, after its checks, so "it did not wait for
        the open" holds however slow the machine. Installed as the serial layer's hook
        while this object lives; it releases the opens when it goes.

        A caller that does wait for an open sees it end only at holdLimitMs, a bound
        for that failure alone: its open then counts as ended before the release.
    */
    class HeldOpens
    {
    public:
        static constexpr int holdLimitMs = 30000;

        HeldOpens()
        {
            // The hook keeps the counters: an open let go of may outlast the test.
            serial::setBeforeOpen ([held = state] (const char*)
            {
                ++held->begun;
                held->released.wait (holdLimitMs);
                ++held->ended;
            });
        }

        ~HeldOpens()
        {
            serial::setBeforeOpen ({});
            release();
        }

        /** Lets every open held now or later go on to the system's open. */
        void release()             { state->released.signal(); }

        int begun() const          { return state->begun.load(); }
        int ended() const          { return state->ended.load(); }

    private:
        // Shared by the test and the threads that open; the counters are atomic and
        // the event is the opens' only wait.
        struct State
        {
            std::atomic<int> begun { 0 }, ended { 0 };
            juce::WaitableEvent released { true };
        };

        const std::shared_ptr<State> state = std::make_shared<State>();

        JUCE_DECLARE_NON_COPYABLE (HeldOpens)
    };
}
