#pragma once

#include "logic/path/CalibrationFeed.h"

/**
    What the mounting calibration's steps say, in one place for both front ends: the
    Options window's calibration panel (its prompt, detail and buttons) and the
    headless bridge's report lines, so a prompt reads the same in both.

    Plain functions of their arguments: [any thread].
*/
namespace CalibrationText
{
    /** The buttons beside the prompt. */
    enum class Actions
    {
        none,           // no calibration running
        cancel,         // a step in progress: only Cancel
        keepOrCancel,   // a mounting found: "Keep" or "Cancel"
        retryOrCancel   // refused: "Try again" or "Cancel"
    };

    struct Panel
    {
        juce::String prompt;   // the step's instruction, or the result in words
        juce::String detail;   // a second, quieter line: the nod's depth, what to do next
        Actions actions = Actions::none;

        bool operator== (const Panel& other) const
        {
            return prompt == other.prompt && detail == other.detail && actions == other.actions;
        }

        bool operator!= (const Panel& other) const   { return ! operator== (other); }
    };

    inline constexpr const char* lookAhead = "Look straight ahead and hold still";
    inline constexpr const char* nod = "Nod slowly down and back up";

    /** The panel for the calibration's state. */
    Panel forState (const CalibrationFeed::State& state);

    /** A running calibration's step in one line, as the headless bridge reports it
        (after "calibration: "): the step's prompt, the mounting found in words, or
        "refused: " and the reason. */
    juce::String stepLine (const CalibrationFeed::State& state);

    /** A kept mounting in words: MountingCalibration::describe of the stored text,
        "none" when it is empty, and says so when it does not read as a rotation. */
    juce::String mountingInWords (const juce::String& mountingRotation);
}
