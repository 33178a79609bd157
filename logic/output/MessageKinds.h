#pragma once

#include "logic/output/OutputSettings.h"
#include "logic/orientation/Orientation.h"

#include <array>

class OutputMessages;

/**
    The five messages an output may send, listed once, in the order they leave for
    each sample: the engine's sender, its status and the headless bridge's
    description all read this table. A new message kind is one row here and its
    fields in OutputSettings.

    Pure: [any thread].
*/
namespace MessageKinds
{
    /** What one sample gives one destination's messages: the pose, and its angles
        mapped into that output's ranges. */
    struct Values
    {
        Quaternion pose;
        float roll = 0.0f, pitch = 0.0f, yaw = 0.0f;
    };

    /** One kind of message: how OutputSettings switches it on and addresses it, and
        how a sample becomes its arguments. */
    struct Kind
    {
        const char* name;                                           // in words: "quaternion", "roll" ...
        bool (*switchedOn) (const OutputSettings&);                 // the settings' switch alone
        bool (*complete) (const OutputSettings&);                   // its format is one that can be sent
        bool formatFromKey;                                         // the format comes from the key text
        const juce::String& (*address) (const OutputSettings&);
        const juce::String* (*detail) (const OutputSettings&);      // said before the address, or nullptr
        int numArguments;
        void (*arguments) (const OutputMessages&, const Values&, float* args);   // numArguments floats
    };

    inline constexpr int maxArguments = 4;
    inline constexpr size_t count = 5;

    /** The kinds in the order each sample sends them: quaternion, roll, pitch, yaw, combined. */
    extern const std::array<Kind, count> kinds;

    /** True when the kind is switched on and complete: it is sent, once its address
        is one the OSC library takes. */
    bool isSent (const Kind& kind, const OutputSettings& settings);

    /** The messages switched on, in words: "messages: quaternion /q, roll /roll,
        combined ypr /rpy", or "messages: none switched on". A message whose format
        comes from the key counts only while quatKeyValid. */
    juce::String describe (const OutputSettings& settings, bool quatKeyValid);
}
