#pragma once

#include "window/options/OptionsComponent.h"

/**
    The second window: the Options, opened from the main window's header or with
    Ctrl+comma. Closing it (its close button, or Escape) only hides it; the main
    component owns it and it goes with the program.

    [message thread] only.
*/
class OptionsWindow : public juce::DocumentWindow
{
public:
    /** Its controls attach to the state, which must outlive the window. */
    OptionsWindow (ConfigState& state, VantorelLookAndFeel& lookAndFeel, const juce::Font& textFont,
                   const juce::Font& labelFont);
    ~OptionsWindow() override;

    OptionsComponent& getOptions() noexcept   { return options; }

    /** Shows the window in front, with the keyboard focus on its first control. */
    void open();

    /** Shows the window in front at the mounting calibration's panel, the focus on
        the step's button. */
    void openAtCalibration();

    void closeButtonPressed() override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** The window's title, by which people and tests find it. */
    static constexpr const char* title = "Vantorel Options";

private:
    OptionsComponent options;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionsWindow)
};
