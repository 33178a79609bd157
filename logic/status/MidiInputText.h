#pragma once

#include "logic/serial/SerialReconnect.h"
#include "logic/status/EngineStatus.h"

/**
    The MIDI tracker input's state in the serial input's words: "connected", "no data
    for 3 s", "lost: waiting for NAME", "refused: ...".
*/
namespace MidiInputText
{
    struct Facts
    {
        SerialReconnect::State state = SerialReconnect::State::closed;
        juce::String deviceName, reason;
        bool hadSample = false;
        double secondsSinceSample = 0.0;   // or since the opening, when none came
    };

    /** For the input's bar. */
    StatusText::Short input (const Facts& facts);
}
