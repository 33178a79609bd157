#pragma once

#include <juce_graphics/juce_graphics.h>

/** The program's four colours, shared by all its windows. */
namespace Palette
{
    inline const juce::Colour accent { 0xff6580c8 };
    inline const juce::Colour light { 0xffd1dbf4 };
    inline const juce::Colour dark { 0xff1d1d1d };
    inline const juce::Colour on { 0xff65c89e };
}
