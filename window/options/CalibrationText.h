#pragma once

#include "engine/tracking/TrackingEngine.h"

/**
    What the Options window's calibration panel says at each step of the mounting
    calibration, and which buttons it offers: kept apart from the component so the
    words can be checked without a window.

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
    Panel forState (const TrackingEngine::CalibrationState& state);

    /** A kept mounting in words: MountingCalibration::describe of the stored text,
        "none" when it is empty, and says so when it does not read as a rotation. */
    juce::String mountingInWords (const juce::String& mountingRotation);
}
