#include "logic/output/MessageKinds.h"

#include "logic/output/OscFormat.h"
#include "logic/output/OutputMessages.h"

#include <algorithm>

namespace MessageKinds
{
namespace
{
bool always (const OutputSettings&)   { return true; }

// An angle's own message: its switch, its address, its one scaled value.
template <OutputSettings::Angle OutputSettings::* angle, float Values::* value>
Kind angleKind (const char* name)
{
    return { name,
             [] (const OutputSettings& s) { return (s.*angle).enabled; },
             always,
             false,
             [] (const OutputSettings& s) -> const juce::String& { return (s.*angle).address; },
             nullptr,
             1,
             [] (const OutputMessages&, const Values& v, float* args) { args[0] = v.*value; } };
}
}

const std::array<Kind, count> kinds {
    Kind { "quaternion",
           [] (const OutputSettings& s) { return s.quatEnabled; },
           [] (const OutputSettings& s) { return OscFormat::isQuaternionFormat (s.quatOrder, s.quatSigns); },
           true,
           [] (const OutputSettings& s) -> const juce::String& { return s.quatAddress; },
           nullptr,
           4,
           [] (const OutputMessages& m, const Values& v, float* args)
           {
               const auto& s = m.getSettings();
               const auto q = OscFormat::quaternionArguments (v.pose, s.quatOrder, s.quatSigns);
               std::copy (q.begin(), q.end(), args);
           } },
    angleKind<&OutputSettings::roll, &Values::roll> ("roll"),
    angleKind<&OutputSettings::pitch, &Values::pitch> ("pitch"),
    angleKind<&OutputSettings::yaw, &Values::yaw> ("yaw"),
    Kind { "combined",
           [] (const OutputSettings& s) { return s.combinedEnabled; },
           [] (const OutputSettings& s) { return OscFormat::findCombinedOrder (s.combinedOrder) >= 0; },
           false,
           [] (const OutputSettings& s) -> const juce::String& { return s.combinedAddress; },
           [] (const OutputSettings& s) { return &s.combinedOrder; },
           3,
           [] (const OutputMessages& m, const Values& v, float* args)
           {
               const auto c = OscFormat::combinedArguments (m.getCombinedOrder(), v.roll, v.pitch, v.yaw);
               std::copy (c.begin(), c.end(), args);
           } },
};

bool isSent (const Kind& kind, const OutputSettings& settings)
{
    return kind.switchedOn (settings) && kind.complete (settings);
}

juce::String describe (const OutputSettings& settings, bool quatKeyValid)
{
    juce::StringArray on;

    for (const auto& kind : kinds)
    {
        if (! kind.switchedOn (settings) || (kind.formatFromKey && ! quatKeyValid))
            continue;

        auto words = juce::String (kind.name) + " ";

        if (kind.detail != nullptr)
            words << *kind.detail (settings) << " ";

        on.add (words + kind.address (settings));
    }

    return on.isEmpty() ? juce::String ("messages: none switched on")
                        : "messages: " + on.joinIntoString (", ");
}
}
