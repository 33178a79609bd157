#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/tracking/TrackingEngine.h"
#include "logic/status/CalibrationText.h"
#include "window/look/VantorelLookAndFeel.h"

#include <functional>

struct OptionsComponentTestAccess;

/**
    The mounting calibration's panel in the Options window: the step's prompt, a
    quieter line below it, and the buttons the step offers (Cancel, with Keep or Try
    again beside it). It shows the state it is given (CalibrationText says what) and
    reports the user's choice; the owner starts and ends the calibration and keeps
    the mounting.

    [message thread] only.
*/
class CalibrationPanel : public juce::Component
{
public:
    CalibrationPanel (VantorelLookAndFeel& lookAndFeel, const juce::Font& textFont, const juce::Font& labelFont);

    /** "Keep": the mounting the calibration found, as it was shown. */
    std::function<void (const Quaternion& rotation)> onKeep;
    /** "Try again". */
    std::function<void()> onTryAgain;
    /** "Cancel". */
    std::function<void()> onCancel;

    /** Shows the calibration's state; true when what the panel shows changed. Cheap
        when nothing did: the display timer calls it at every tick. */
    bool show (const TrackingEngine::CalibrationState& state);

    /** Gives the keyboard focus to the step's button (Keep, Try again or Cancel);
        false when no step runs. */
    bool focusStep();

    void resized() override;

    /** The height the prompt, the line below it and the buttons take. */
    static constexpr int height = 40 + 10 + 34 + 10 + 30;

private:
    friend struct OptionsComponentTestAccess;

    void keepShown();

    juce::Label prompt, detail;
    juce::TextButton keep, tryAgain, cancel;

    // The state last shown: Keep stores the result the user saw, nothing else.
    TrackingEngine::CalibrationState shownState;
    CalibrationText::Panel shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CalibrationPanel)
};
