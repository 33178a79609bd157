#pragma once

#include <juce_events/juce_events.h>

namespace TestSupport
{
/** Runs the message loop until the condition holds; false once timeoutMs have passed. */
template <typename Condition>
bool pumpUntil (Condition&& condition, int timeoutMs = 20000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}
} // namespace TestSupport
