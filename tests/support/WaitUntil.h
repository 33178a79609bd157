#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace TestSupport
{
/** Waits until the condition holds, looking every stepMs; false after timeoutMs. */
inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 20000, int stepMs = 50)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::Thread::sleep (stepMs);
    }

    return true;
}
} // namespace TestSupport
