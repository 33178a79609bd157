#include "logic/status/ReceiverStatus.h"

namespace ReceiverStatus
{
StatusText::Short describe (const Receivers::RowPlan& p)
{
    using Use = Receivers::Use;

    switch (p.use)
    {
        case Use::badRow:         return { "bad row: " + p.problem, StatusText::Tone::attention };
        case Use::presetMissing:  return { "preset " + juce::String (p.preset) + " missing", StatusText::Tone::attention };
        case Use::off:
        case Use::sending:        break;
    }

    return { "off", StatusText::Tone::fine };
}

StatusText::Short overall (const StatusText::Short& mainOutput, const std::vector<StatusText::Short>& rows)
{
    if (mainOutput.tone == StatusText::Tone::attention)
        return mainOutput;

    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].tone == StatusText::Tone::attention)
            return { "receiver " + juce::String ((int) i + 1) + ": " + rows[i].text, StatusText::Tone::attention };

    return mainOutput;
}
} // namespace ReceiverStatus
