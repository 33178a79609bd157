#include "engine/bridge/BridgeConfiguration.h"

namespace BridgeConfiguration
{
void apply (Bridge& bridge, const EngineSettings::BridgeValues& values)
{
    bridge.portIndex = values.portIndex;

    const Bridge::ConfigurationBatch batch (bridge);

    bridge.setQuaternionOutput (values.quatEnabled, values.quatAddress, values.quatOrder, values.quatSigns);
    bridge.setRollOutput (values.roll.enabled, values.roll.address, values.roll.min, values.roll.max);
    bridge.setPitchOutput (values.pitch.enabled, values.pitch.address, values.pitch.min, values.pitch.max);
    bridge.setYawOutput (values.yaw.enabled, values.yaw.address, values.yaw.min, values.yaw.max);
    bridge.setRpyOutput (values.combinedEnabled, values.combinedAddress, values.combinedOrder);
    bridge.setOscTarget (values.host, values.port);
    bridge.setMaxRate (values.maxRate);
    bridge.setReceivers (values.receivers);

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
