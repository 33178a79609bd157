#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "logic/status/EngineStatus.h"
#include "window/look/Palette.h"
#include "window/look/VantorelLookAndFeel.h"

#include <optional>

/**
    What the main window's panels share to look alike: the look and feel, the
    fonts, and the ways a command button, a field, a read-out and a title bar
    are made. It refers to the look and feel and fonts its owner keeps, which
    outlive every panel.

    [message thread] only, like the controls it sets up.
*/
struct PanelLook
{
    VantorelLookAndFeel& lookAndFeel;
    const juce::Font& textFont;
    const juce::Font& labelFont;

    /** Where each panel's title bar sits, in the panel's own coordinates. */
    static juce::Rectangle<int> titleBar()   { return { 10, 0, 280, 50 }; }

    /** A button in the accent colour; one that stays on is lit in the "on" colour. */
    void setUpButton (juce::TextButton&, const juce::String& text, bool hasOnColour) const;
    /** A field edited in place: dark text on the light colour, centred. */
    void setUpField (juce::Label&) const;
    /** A number the window shows: light text, right-aligned. */
    void setUpReadout (juce::Label&) const;
    /** A box of fixed items, its choice centred. */
    void setUpBox (juce::ComboBox&) const;

    /** The title bar: a light rounded bar with its title in the dark colour. */
    void drawTitleBar (juce::Graphics&, const juce::String& title) const;
    /** A status text in the title bar, right of its title; nothing when empty. */
    void drawStatus (juce::Graphics&, const StatusText::Short&, const juce::String& title) const;

    /** Writes value to a read-out through format unless it is the value last shown there. */
    static void showIfChanged (juce::Label&, std::optional<float>& shown, float value,
                               juce::String (*format) (float));
};
