#include "logic/status/CalibrationText.h"

#include "logic/config/EngineSettings.h"

namespace CalibrationText
{

Panel forState (const CalibrationFeed::State& state)
{
    if (! state.active)
        return { {}, "Finds how the tracker sits on the head: wear it, look ahead, then nod.", Actions::none };

    switch (state.step)
    {
        case CalibrationSteps::Step::lookAhead:
            return { lookAhead, "The nod comes next, once the head is still.", Actions::cancel };

        case CalibrationSteps::Step::nod:
            return { nod,
                     "Down by " + juce::String (juce::roundToInt (state.nodDepthDegrees)) + " degrees so far (at least "
                         + juce::String (juce::roundToInt (MountingCalibration::minimumNodDegrees)) + ").",
                     Actions::cancel };

        case CalibrationSteps::Step::finished:
            break;
    }

    if (state.result.ok)
        return { MountingCalibration::describe (state.result.rotation),
                 "Keep applies it to every sample; Cancel leaves the mounting as it was.", Actions::keepOrCancel };

    return { state.result.reason, "Not kept. Try again, or Cancel.", Actions::retryOrCancel };
}

juce::String stepLine (const CalibrationFeed::State& state)
{
    switch (state.step)
    {
        case CalibrationSteps::Step::lookAhead:
            return lookAhead;

        case CalibrationSteps::Step::nod:
            return nod;

        case CalibrationSteps::Step::finished:
            break;
    }

    return state.result.ok ? MountingCalibration::describe (state.result.rotation)
                           : "refused: " + state.result.reason;
}

juce::String mountingInWords (const juce::String& mountingRotation)
{
    if (const auto rotation = EngineSettings::readMounting (mountingRotation))
        return MountingCalibration::describe (*rotation);

    // A hand-edited value the engine cannot use is not applied; say so rather than hide it.
    return mountingRotation.trim().isEmpty() ? "none" : "none: the stored value is not a rotation";
}

} // namespace CalibrationText
