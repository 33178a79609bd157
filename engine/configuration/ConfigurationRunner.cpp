#include "engine/configuration/ConfigurationRunner.h"
#include "logic/status/ReceiverStatus.h"

ConfigurationRunner::Applied ConfigurationRunner::apply (ConfigValues& values, const PresetsFile& presets)
{
    Applied applied;
    applied.textsRepaired = EngineSettings::repairTexts (values);

    auto engineValues = EngineSettings::toEngineValues (values);
    applied.quatKeyValid = engineValues.quatKeyValid;
    applied.inputKeyValid = engineValues.inputKey.has_value();
    applied.mountingUnreadable = values.mountingRotation.trim().isNotEmpty() && ! engineValues.motion.mounting.has_value();

    if (engineValues.quatKeyValid)
    {
        quatOrder = engineValues.quatOrder;
        quatSigns = engineValues.quatSigns;
    }

    engineValues.quatOrder = quatOrder;
    engineValues.quatSigns = quatSigns;

    // The extra receivers, each from its preset over this configuration.
    receiverPlans = Receivers::plan (values, engineValues, presets);
    engineValues.receivers = Receivers::outputsOf (receiverPlans);

    handOver (engine, engineValues);
    applied.engineValues = std::move (engineValues);
    return applied;
}

void ConfigurationRunner::handOver (TrackingEngine& target, const EngineSettings::EngineValues& values)
{
    target.setPortIndex (values.portIndex);
    target.setOutputs (values, values.receivers);

    if (values.inputKey.has_value())
        target.setInputKey (*values.inputKey);

    target.setResetYawOnly (values.resetYawOnly);
    target.setMotion (values.motion);
    target.setTrackerPort (values.trackerPort);
    target.setTrackerListenOn (values.trackerLoopbackOnly);
    target.setTrackerFrom (values.trackerFrom);
    target.setCustomTrackerForm (values.customTrackerForm);
}

ConfigurationRunner::Resumed ConfigurationRunner::resumeInput (const ConfigValues& values)
{
    Resumed resumed;
    resumed.source = EngineSettings::readInputSource (values.inputSource);

    switch (resumed.source)
    {
        case EngineSettings::InputSource::osc:
            engine.startOscInput();
            break;

        case EngineSettings::InputSource::serial:
            if (values.serialPortName.isEmpty())
            {
                resumed.problem = "inputSource is \"serial\" but serialPortName is empty: no input";
                break;
            }

            // Opened when it is there, waited for when it is not: either way the
            // user's choice stands until Disconnect.
            engine.connectSerial (values.serialPortName, true);
            resumed.serialEngaged = engine.isSerialEngaged();
            break;

        case EngineSettings::InputSource::midi:
            if (values.midiDeviceName.isEmpty())
            {
                resumed.problem = "inputSource is \"midi\" but midiDeviceName is empty: no input";
                break;
            }

            engine.connectMidi (values.midiDeviceName, true);
            resumed.midiEngaged = engine.isMidiEngaged();
            break;

        case EngineSettings::InputSource::none:
            resumed.problem = "inputSource is \"" + values.inputSource
                              + "\": no input runs (set it to \"osc\", or to \"serial\" with serialPortName)";
            break;
    }

    return resumed;
}

std::vector<StatusText::Short> ConfigurationRunner::receiverStates (const EngineStatus& status) const
{
    return receiverStates (receiverPlans, status);
}

std::vector<StatusText::Short> ConfigurationRunner::receiverStates (const std::vector<Receivers::RowPlan>& plans,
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
            states.push_back (ReceiverStatus::describe (plan != nullptr ? *plan : Receivers::RowPlan()));
    }

    return states;
}
