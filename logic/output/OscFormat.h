#pragma once

#include "logic/output/OscArguments.h"

#include <juce_osc/juce_osc.h>

#include <optional>

/** What the output messages carry: pure functions, callable from any thread. The
    arguments' part, which needs no OSC library, is OscArguments.h. */
namespace OscFormat
{
    /** The address pattern for an output address, or nothing when the OSC library rejects
        the text (empty, no leading "/", a space, "#" or a non-printable character). */
    std::optional<juce::OSCAddressPattern> makeAddressPattern (const juce::String& address);
}
