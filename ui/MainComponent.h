#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The window's content. */
class MainComponent : public juce::Component
{
public:
    MainComponent() { setSize (300, 650); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
