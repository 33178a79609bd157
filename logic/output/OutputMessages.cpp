#include "logic/output/OutputMessages.h"

#include "logic/output/OscFormat.h"

#include <cmath>

namespace
{
float finite (float bound) noexcept
{
    return std::isfinite (bound) ? bound : 0.0f;
}
}

OutputMessages::OutputMessages (const OutputSettings& s)
    : settings (s)
{
    for (const auto& kind : MessageKinds::kinds)
    {
        if (kind.angleOf != nullptr)
        {
            auto* angle = kind.angleOf (settings);
            angle->min = finite (angle->min);
            angle->max = finite (angle->max);
        }
    }

    settings.maxRate = std::isfinite (s.maxRate) && s.maxRate > 0.0 ? s.maxRate : 0.0;
    combinedOrder = OscFormat::findCombinedOrder (settings.combinedOrder);

    for (size_t k = 0; k < MessageKinds::count; ++k)
    {
        const auto& kind = MessageKinds::kinds[k];
        auto& message = messages[k];
        message.sent = MessageKinds::isSent (kind, settings);

        if (const auto pattern = OscFormat::makeAddressPattern (MessageKinds::address (kind, settings)))
            message.encoded.emplace (*pattern, kind.numArguments);
    }
}

MessageKinds::Values OutputMessages::valuesFor (const Quaternion& pose, const EulerAngles& angles) const noexcept
{
    return { pose,
             Orientation::scaleAngle (angles.roll, settings.roll.min, settings.roll.max),
             Orientation::scaleAngle (angles.pitch, settings.pitch.min, settings.pitch.max),
             Orientation::scaleAngle (angles.yaw, settings.yaw.min, settings.yaw.max),
             combinedOrder };
}

void OutputMessages::describe (bool& anyMessageOn, juce::StringArray& rejectedAddresses) const
{
    for (size_t k = 0; k < MessageKinds::count; ++k)
    {
        if (! messages[k].sent)
            continue;

        anyMessageOn = true;

        if (! messages[k].encoded)
            rejectedAddresses.addIfNotAlreadyThere (MessageKinds::address (MessageKinds::kinds[k], settings));
    }
}
