#pragma once

#include "window/main/MainComponent.h"

#include <gtest/gtest.h>

/** Reaches the window's controls the way a person would see them. */
struct MainComponentTestAccess
{
#define VANTOREL_CONTROL(Type, name) \
    static Type& name (MainComponent& c) { return c.name; }

    VANTOREL_CONTROL (juce::TextButton, serialButton)
    VANTOREL_CONTROL (juce::TextButton, oscButton)
    VANTOREL_CONTROL (juce::TextButton, refreshButton)
    VANTOREL_CONTROL (juce::TextButton, connectButton)
    VANTOREL_CONTROL (juce::TextButton, resetButton)
    VANTOREL_CONTROL (juce::TextButton, optionsButton)
    VANTOREL_CONTROL (juce::TextButton, quatsOscActive)
    VANTOREL_CONTROL (juce::TextButton, rollOscActive)
    VANTOREL_CONTROL (juce::TextButton, pitchOscActive)
    VANTOREL_CONTROL (juce::TextButton, yawOscActive)
    VANTOREL_CONTROL (juce::TextButton, rpyOscActive)
    VANTOREL_CONTROL (juce::ComboBox, portListCB)
    VANTOREL_CONTROL (juce::ComboBox, yprOrderCB)
    VANTOREL_CONTROL (juce::ComboBox, presetsCB)
    VANTOREL_CONTROL (juce::Label, rollLabel)
    VANTOREL_CONTROL (juce::Label, pitchLabel)
    VANTOREL_CONTROL (juce::Label, yawLabel)
    VANTOREL_CONTROL (juce::Label, quatsKey)
    VANTOREL_CONTROL (juce::Label, quatsOscAddress)
    VANTOREL_CONTROL (juce::Label, rollOscAddress)
    VANTOREL_CONTROL (juce::Label, pitchOscAddress)
    VANTOREL_CONTROL (juce::Label, yawOscAddress)
    VANTOREL_CONTROL (juce::Label, rpyOscAddress)
    VANTOREL_CONTROL (juce::Label, rollOscMin)
    VANTOREL_CONTROL (juce::Label, pitchOscMin)
    VANTOREL_CONTROL (juce::Label, yawOscMin)
    VANTOREL_CONTROL (juce::Label, rollOscMax)
    VANTOREL_CONTROL (juce::Label, pitchOscMax)
    VANTOREL_CONTROL (juce::Label, yawOscMax)
    VANTOREL_CONTROL (juce::Label, rollValueLabel)
    VANTOREL_CONTROL (juce::Label, pitchValueLabel)
    VANTOREL_CONTROL (juce::Label, yawValueLabel)
    VANTOREL_CONTROL (juce::Label, ipAddress)
    VANTOREL_CONTROL (juce::Label, portNumber)
    VANTOREL_CONTROL (Bridge, bridge)
    VANTOREL_CONTROL (juce::Array<int>, quatsKeyOrder)
    VANTOREL_CONTROL (juce::Array<int>, quatsKeySigns)
    VANTOREL_CONTROL (StatusText::Short, shownInputStatus)
    VANTOREL_CONTROL (StatusText::Short, shownOutputStatus)
    VANTOREL_CONTROL (ConfigValues, config)
    VANTOREL_CONTROL (int, configurationRuns)

#undef VANTOREL_CONTROL

    /** What the footer says about the settings file, line by line. */
    static juce::StringArray settingsFooterLines (MainComponent& c) { return c.settingsFooterLines(); }

    /** The Options window, once opened (it stays, hidden, when closed). */
    static OptionsWindow* optionsWindow (MainComponent& c) { return c.optionsWindow.get(); }

    /** The fourteen editable fields, in construction order. */
    static std::vector<juce::Label*> editableFields (MainComponent& c)
    {
        return { &c.quatsOscAddress, &c.quatsKey, &c.rollOscAddress, &c.pitchOscAddress, &c.yawOscAddress,
                 &c.rpyOscAddress, &c.rollOscMin, &c.pitchOscMin, &c.yawOscMin, &c.rollOscMax,
                 &c.pitchOscMax, &c.yawOscMax, &c.ipAddress, &c.portNumber };
    }

    /** The five output toggles. */
    static std::vector<juce::TextButton*> outputToggles (MainComponent& c)
    {
        return { &c.quatsOscActive, &c.rollOscActive, &c.pitchOscActive, &c.yawOscActive, &c.rpyOscActive };
    }
};
