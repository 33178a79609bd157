#include "logic/status/MidiInputText.h"

namespace MidiInputText
{
StatusText::Short input (const Facts& f)
{
    using State = SerialReconnect::State;
    using Tone = StatusText::Tone;

    switch (f.state)
    {
        case State::opening:
            return { "opening " + f.deviceName, Tone::fine };

        case State::connected:
            // A device that never sent is worth a word too: an HT1 that did not take
            // its switch-on, a MrHeadTracker not calibrated yet.
            if (f.secondsSinceSample >= StatusText::silentAfterSeconds)
                return { "no data for " + juce::String ((int) f.secondsSinceSample) + " s", Tone::attention };

            return { "connected", Tone::fine };

        case State::refused:
            return { f.reason.isEmpty() ? juce::String ("device not found") : "refused: " + f.reason, Tone::attention };

        case State::lost:
            return { "lost: waiting for " + f.deviceName, Tone::attention };

        case State::waiting:
            return { f.reason.isEmpty() ? "waiting for " + f.deviceName : "refused: " + f.reason + ", retrying",
                     Tone::attention };

        case State::closed:
            break;
    }

    return { "no input", Tone::fine };
}
}
