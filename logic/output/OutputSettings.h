#pragma once

#include <juce_core/juce_core.h>

/**
    One output as the engine takes it: its messages (MessageKinds) and where they go. The
    main output and every extra receiver are described the same way, so a receiver
    whose settings equal the main output's sends exactly what the main output sends.

    A plain value: [any thread].
*/
struct OutputSettings
{
    /** One angle message; min and max are what -180 and +180 degrees map to. */
    struct Angle
    {
        bool enabled = false;
        juce::String address;
        float min = 0.0f;
        float max = 0.0f;
    };

    /** Argument k of the quaternion message carries component quatOrder[k] (0 = w ...
        3 = z) times quatSigns[k]; sent only when both hold four entries. */
    bool quatEnabled = false;
    juce::String quatAddress;
    juce::Array<int> quatOrder;
    juce::Array<int> quatSigns;

    Angle roll, pitch, yaw;

    bool combinedEnabled = false;
    juce::String combinedAddress;
    juce::String combinedOrder;   // "rpy", "ypr", "pry", "yrp", "ryp" or "pyr"; any other sends no combined message

    juce::String host;       // as typed
    int port = 0;

    /** At most this many sample messages a second to this destination, always the
        newest sample; 0 sends every sample. */
    double maxRate = 0.0;
};
