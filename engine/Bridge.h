#pragma once

#include <juce_osc/juce_osc.h>

/** The tracking engine: inputs, orientation arithmetic and OSC output. */
class Bridge
{
public:
    Bridge() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Bridge)
};
