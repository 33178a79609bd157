#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

TEST (Smoke, MessageManagerExists)
{
    EXPECT_NE (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
}
