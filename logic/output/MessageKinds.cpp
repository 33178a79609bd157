#include "logic/output/MessageKinds.h"

namespace MessageKinds
{
bool switchedOn (const Kind& kind, const OutputSettings& settings)
{
    // The table's accessors serve reading and writing alike; reading changes nothing.
    return kind.switchOf (const_cast<OutputSettings&> (settings));
}

const juce::String& address (const Kind& kind, const OutputSettings& settings)
{
    return kind.addressOf (const_cast<OutputSettings&> (settings));
}

bool isSent (const Kind& kind, const OutputSettings& settings)
{
    return switchedOn (kind, settings) && kind.complete (settings);
}

juce::String describe (const OutputSettings& settings, bool quatKeyValid)
{
    juce::StringArray on;

    for (const auto& kind : kinds)
    {
        if (! switchedOn (kind, settings) || (kind.formatFromKey && ! quatKeyValid))
            continue;

        auto words = juce::String (kind.name) + " ";

        if (kind.detail != nullptr)
            words << *kind.detail (settings) << " ";

        on.add (words + address (kind, settings));
    }

    return on.isEmpty() ? juce::String ("messages: none switched on")
                        : "messages: " + on.joinIntoString (", ");
}
}
