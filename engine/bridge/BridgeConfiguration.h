#pragma once

#include "logic/config/EngineSettings.h"
#include "logic/config/Receivers.h"
#include "engine/bridge/Bridge.h"

/** Hands the configuration to the engine: the one way the window and the headless
    bridge both use, so the two never drift apart. */
namespace BridgeConfiguration
{
    /** [message thread] Sets the serial port index, the main output and the extra
        receivers, published together (the input thread sees all of it or none), then
        the input key (when it parses) and the reset mode. The quaternion's order and
        signs are taken as given; with a key that does not parse the caller passes its
        last valid ones (or none), while the switch and the address apply as they are. */
    void apply (Bridge& bridge, const EngineSettings::BridgeValues& values);

    /** [any thread] The words for each of the four receiver rows: a row the engine
        was given (plans' sending rows, in order, as status.receivers reports them)
        in the engine's words, any other as its plan says; a row beyond the plans is
        off. */
    std::vector<StatusText::Short> receiverStates (const std::vector<Receivers::RowPlan>& plans,
                                                   const EngineStatus& status);
}
