#pragma once

#include "window/main/MainComponent.h"

#include <gtest/gtest.h>

/** Reaches the window's controls the way a person would see them. */
struct MainComponentTestAccess
{
#define VANTOREL_CONTROL(Type, name, path) \
    static Type& name (MainComponent& c) { return c.path; }

    VANTOREL_CONTROL (juce::TextButton, serialButton, inputPanel.serialButton)
    VANTOREL_CONTROL (juce::TextButton, oscButton, inputPanel.oscButton)
    VANTOREL_CONTROL (juce::TextButton, refreshButton, inputPanel.refreshButton)
    VANTOREL_CONTROL (juce::TextButton, connectButton, inputPanel.connectButton)
    VANTOREL_CONTROL (juce::TextButton, resetButton, orientationPanel.resetButton)
    VANTOREL_CONTROL (juce::TextButton, optionsButton, optionsButton)
    VANTOREL_CONTROL (juce::TextButton, quatsOscActive, outputPanel.quaternionRow.switchButton)
    VANTOREL_CONTROL (juce::TextButton, rollOscActive, outputPanel.rollRow.switchButton)
    VANTOREL_CONTROL (juce::TextButton, pitchOscActive, outputPanel.pitchRow.switchButton)
    VANTOREL_CONTROL (juce::TextButton, yawOscActive, outputPanel.yawRow.switchButton)
    VANTOREL_CONTROL (juce::TextButton, combinedOscActive, outputPanel.combinedRow.switchButton)
    VANTOREL_CONTROL (juce::ComboBox, portChoice, inputPanel.portList)
    VANTOREL_CONTROL (juce::ComboBox, combinedOrder, outputPanel.combinedRow.order)
    VANTOREL_CONTROL (juce::ComboBox, presetsCB, outputPanel.presets)
    VANTOREL_CONTROL (juce::Label, rollLabel, orientationPanel.rollLabel)
    VANTOREL_CONTROL (juce::Label, pitchLabel, orientationPanel.pitchLabel)
    VANTOREL_CONTROL (juce::Label, yawLabel, orientationPanel.yawLabel)
    VANTOREL_CONTROL (juce::Label, quatsKey, outputPanel.quaternionRow.key)
    VANTOREL_CONTROL (juce::Label, quatsOscAddress, outputPanel.quaternionRow.address)
    VANTOREL_CONTROL (juce::Label, rollOscAddress, outputPanel.rollRow.address)
    VANTOREL_CONTROL (juce::Label, pitchOscAddress, outputPanel.pitchRow.address)
    VANTOREL_CONTROL (juce::Label, yawOscAddress, outputPanel.yawRow.address)
    VANTOREL_CONTROL (juce::Label, combinedOscAddress, outputPanel.combinedRow.address)
    VANTOREL_CONTROL (juce::Label, rollOscMin, outputPanel.rollRow.minimum)
    VANTOREL_CONTROL (juce::Label, pitchOscMin, outputPanel.pitchRow.minimum)
    VANTOREL_CONTROL (juce::Label, yawOscMin, outputPanel.yawRow.minimum)
    VANTOREL_CONTROL (juce::Label, rollOscMax, outputPanel.rollRow.maximum)
    VANTOREL_CONTROL (juce::Label, pitchOscMax, outputPanel.pitchRow.maximum)
    VANTOREL_CONTROL (juce::Label, yawOscMax, outputPanel.yawRow.maximum)
    VANTOREL_CONTROL (juce::Label, rollValueLabel, outputPanel.rollRow.value)
    VANTOREL_CONTROL (juce::Label, pitchValueLabel, outputPanel.pitchRow.value)
    VANTOREL_CONTROL (juce::Label, yawValueLabel, outputPanel.yawRow.value)
    VANTOREL_CONTROL (juce::Label, ipAddress, outputPanel.host)
    VANTOREL_CONTROL (juce::Label, portNumber, outputPanel.port)
    VANTOREL_CONTROL (TrackingEngine, engine, engine)
    static const ConfigValues& config (MainComponent& c)   { return c.state.get(); }
    static ConfigState& state (MainComponent& c)           { return c.state; }
    VANTOREL_CONTROL (int, configurationRuns, configurationRuns)

#undef VANTOREL_CONTROL

    /** The Serial and OSC switch of an input section on its own. */
    static juce::TextButton& serialButton (InputPanel& p)   { return p.serialButton; }
    static juce::TextButton& oscButton (InputPanel& p)      { return p.oscButton; }

    /** A click on one of the window's command buttons, answered at once (as a
        click's message is, when it comes). */
    static void click (juce::Button& button)   { button.onClick(); }

    /** The status texts shown on the right of the input and output title bars. */
    static const StatusText::Short& shownInputStatus (MainComponent& c)   { return c.inputPanel.getShownStatus(); }
    static const StatusText::Short& shownOutputStatus (MainComponent& c)  { return c.outputPanel.getShownStatus(); }

    /** Where a control sits in the window, whichever panel holds it. */
    static juce::Rectangle<int> boundsInWindow (MainComponent& c, juce::Component& control)
    {
        return c.getLocalArea (control.getParentComponent(), control.getBounds());
    }

    /** Every component in the window, panels and the controls in them. */
    static std::vector<juce::Component*> allComponents (juce::Component& parent)
    {
        std::vector<juce::Component*> found;

        for (auto* child : parent.getChildren())
        {
            found.push_back (child);

            for (auto* inner : allComponents (*child))
                found.push_back (inner);
        }

        return found;
    }

    /** The quaternion layout the engine sends with: the last valid key's. */
    static const juce::Array<int>& quatsKeyOrder (MainComponent& c) { return c.session.getRunner().getQuaternionOrder(); }
    static const juce::Array<int>& quatsKeySigns (MainComponent& c) { return c.session.getRunner().getQuaternionSigns(); }

    /** What the footer says about the settings file, line by line. */
    static juce::StringArray settingsFooterLines (MainComponent& c) { return c.settingsFooterLines(); }

    /** The Options window, once opened (it stays, hidden, when closed). */
    static OptionsWindow* optionsWindow (MainComponent& c) { return c.optionsWindow.get(); }

    /** The fourteen editable fields, in construction order. */
    static std::vector<juce::Label*> editableFields (MainComponent& c)
    {
        return { &quatsOscAddress (c), &quatsKey (c), &rollOscAddress (c), &pitchOscAddress (c), &yawOscAddress (c),
                 &combinedOscAddress (c), &rollOscMin (c), &pitchOscMin (c), &yawOscMin (c), &rollOscMax (c),
                 &pitchOscMax (c), &yawOscMax (c), &ipAddress (c), &portNumber (c) };
    }

    /** The five output toggles. */
    static std::vector<juce::TextButton*> outputToggles (MainComponent& c)
    {
        return { &quatsOscActive (c), &rollOscActive (c), &pitchOscActive (c), &yawOscActive (c), &combinedOscActive (c) };
    }
};
