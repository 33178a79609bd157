#include "engine/bridge/BridgeConfiguration.h"

namespace BridgeConfiguration
{
void apply (Bridge& bridge, const EngineSettings::BridgeValues& values)
{
    bridge.portIndex = values.portIndex;

    bridge.setOutputs (values, values.receivers);

    // A key that does not parse leaves the last valid one in force.
    if (values.inputKey.has_value())
        bridge.setInputKey (*values.inputKey);

    bridge.setResetYawOnly (values.resetYawOnly);
    bridge.setMotion (values.motion);
}

std::vector<StatusText::Short> receiverStates (const std::vector<Receivers::RowPlan>& plans,
                                               const EngineStatus& status)
{
    std::vector<StatusText::Short> states;
    size_t sent = 0;

    for (int i = 0; i < Receivers::maxRows; ++i)
    {
        const auto* plan = i < (int) plans.size() ? &plans[(size_t) i] : nullptr;

        if (plan != nullptr && plan->use == Receivers::Use::sending && sent < status.receivers.size())
            states.push_back (StatusText::receiver (status.receivers[sent++]));
        else
            states.push_back (Receivers::describe (plan != nullptr ? *plan : Receivers::RowPlan()));
    }

    return states;
}
}
