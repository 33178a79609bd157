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
    bridge.setRpyOutput (values.rpyEnabled, values.rpyAddress, values.rpyOrder);
    bridge.setOscTarget (values.host, values.port);
    bridge.setMaxRate (values.maxRate);
    bridge.setReceivers (values.receivers);

    // A key that does not parse leaves the last valid one in force.
    if (values.inputKey.has_value())
        bridge.setInputKey (*values.inputKey);

    bridge.setResetYawOnly (values.resetYawOnly);
    bridge.setMotion (values.motion);
}
}
