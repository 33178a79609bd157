#pragma once

#include "logic/output/OscArguments.h"
#include "logic/output/OutputSettings.h"

#include <algorithm>
#include <array>

/**
    The messages an output may send, listed once, in the order they leave for each
    sample: the engine's sender, its status, the headless bridge's description, the
    settings each kind is read from and the main window's rows all follow this table.
    A new message kind is one row here, its fields in OutputSettings and its
    settings (keyed by its key prefix) in the configuration table.

    Pure: [any thread].
*/
namespace MessageKinds
{
    /** What one sample gives one destination's messages: the pose, its angles mapped
        into that output's ranges, and the combined message's order (an index into
        OscFormat::combinedOrders, -1 when unknown). */
    struct Values
    {
        Quaternion pose;
        float roll = 0.0f, pitch = 0.0f, yaw = 0.0f;
        int combinedOrder = -1;
    };

    /** One kind of message: where OutputSettings keeps its switch and address, and how
        a sample becomes its arguments. */
    struct Kind
    {
        const char* name;                                           // in words: "quaternion", "roll" ...
        const char* keyPrefix;                                      // its settings' keys begin so: "quats" for
                                                                    // quatsOscActive and quatsOscAddress
        bool& (*switchOf) (OutputSettings&);                        // the settings' switch alone
        bool (*complete) (const OutputSettings&);                   // its format is one that can be sent
        bool formatFromKey;                                         // the format comes from the key text
        juce::String& (*addressOf) (OutputSettings&);
        const juce::String* (*detail) (const OutputSettings&);      // said before the address, or nullptr
        OutputSettings::Angle* (*angleOf) (OutputSettings&);        // an angle's own message (its range
                                                                    // keyed ...OscMin, ...OscMax), or nullptr
        int numArguments;
        void (*arguments) (const OutputSettings&, const Values&, float* args);   // numArguments floats
    };

    namespace tableParts
    {
        constexpr bool always (const OutputSettings&)   { return true; }

        // An angle's own message: its switch, its address, its one scaled value.
        template <OutputSettings::Angle OutputSettings::* angle, float Values::* value>
        constexpr Kind angleKind (const char* name, const char* keyPrefix)
        {
            return { name,
                     keyPrefix,
                     [] (OutputSettings& s) -> bool& { return (s.*angle).enabled; },
                     always,
                     false,
                     [] (OutputSettings& s) -> juce::String& { return (s.*angle).address; },
                     nullptr,
                     [] (OutputSettings& s) { return &(s.*angle); },
                     1,
                     [] (const OutputSettings&, const Values& v, float* args) { args[0] = v.*value; } };
        }
    }

    /** The kinds in the order each sample sends them. */
    inline constexpr std::array kinds {
        Kind { "quaternion",
               "quats",
               [] (OutputSettings& s) -> bool& { return s.quatEnabled; },
               [] (const OutputSettings& s) { return OscFormat::isQuaternionFormat (s.quatOrder, s.quatSigns); },
               true,
               [] (OutputSettings& s) -> juce::String& { return s.quatAddress; },
               nullptr,
               nullptr,
               4,
               [] (const OutputSettings& s, const Values& v, float* args)
               {
                   const auto q = OscFormat::quaternionArguments (v.pose, s.quatOrder, s.quatSigns);
                   std::copy (q.begin(), q.end(), args);
               } },
        tableParts::angleKind<&OutputSettings::roll, &Values::roll> ("roll", "roll"),
        tableParts::angleKind<&OutputSettings::pitch, &Values::pitch> ("pitch", "pitch"),
        tableParts::angleKind<&OutputSettings::yaw, &Values::yaw> ("yaw", "yaw"),
        Kind { "combined",
               "rpy",
               [] (OutputSettings& s) -> bool& { return s.combinedEnabled; },
               [] (const OutputSettings& s) { return OscFormat::findCombinedOrder (s.combinedOrder) >= 0; },
               false,
               [] (OutputSettings& s) -> juce::String& { return s.combinedAddress; },
               [] (const OutputSettings& s) { return &s.combinedOrder; },
               nullptr,
               3,
               [] (const OutputSettings&, const Values& v, float* args)
               {
                   const auto c = OscFormat::combinedArguments (v.combinedOrder, v.roll, v.pitch, v.yaw);
                   std::copy (c.begin(), c.end(), args);
               } },
    };

    inline constexpr size_t count = kinds.size();

    inline constexpr int maxArguments = []
    {
        int most = 0;

        for (const auto& kind : kinds)
            most = std::max (most, kind.numArguments);

        return most;
    }();

    /** The kind's switch in these settings. */
    bool switchedOn (const Kind& kind, const OutputSettings& settings);

    /** The kind's address in these settings. */
    const juce::String& address (const Kind& kind, const OutputSettings& settings);

    /** True when the kind is switched on and complete: it is sent, once its address
        is one the OSC library takes. */
    bool isSent (const Kind& kind, const OutputSettings& settings);

    /** The messages switched on, in words: "messages: quaternion /q, roll /roll,
        combined ypr /rpy", or "messages: none switched on". A message whose format
        comes from the key counts only while quatKeyValid. */
    juce::String describe (const OutputSettings& settings, bool quatKeyValid);
}
