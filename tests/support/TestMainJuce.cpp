#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Engine and ui tests: JUCE initialised with a message manager on this thread,
// which becomes the message thread. Tests pump it with runDispatchLoopUntil.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
