#pragma once

#include "engine/tracking/TrackingEngine.h"
#include "logic/config/ConfigValues.h"
#include "logic/config/EngineSettings.h"
#include "logic/config/PresetsFile.h"
#include "logic/config/Receivers.h"

#include <vector>

/**
    Runs a configuration: every step between the settings and a running engine, for
    the window and the headless bridge alike, so the two never drift apart. It
    repairs the texts, derives the engine's values, plans the extra receivers from
    their presets, hands all of it to the engine as one batch, resumes the input the
    settings name, and puts the engine's status into each receiver row's words. The
    front ends only show what it reports, each in its own way.

    Owns the engine. Everything here runs on the message thread.
*/
class ConfigurationRunner
{
public:
    /** [message thread] Starts with the engine's outputs off and no input. */
    ConfigurationRunner() = default;

    /** [message thread] The engine, for the front ends' own controls (Connect, OSC,
        Reset) and its status. */
    TrackingEngine& getEngine() noexcept               { return engine; }
    const TrackingEngine& getEngine() const noexcept   { return engine; }

    /** What apply made of a configuration, for the front ends to show. */
    struct Applied
    {
        bool textsRepaired = false;      // some texts of the values were repaired: show them again
        bool quatKeyValid = false;       // false: the last valid key's layout serves (none before one)
        bool inputKeyValid = false;      // false: the last valid input key stays in force
        bool mountingUnreadable = false; // a mountingRotation given that is not a rotation: none applied
        EngineSettings::EngineValues engineValues;   // as handed to the engine
    };

    /** [message thread] Repairs values' texts in place, derives the engine's values and
        the extra receivers (each from its preset in presets over these values) and
        hands them to the engine together. The quaternion's switch and address always
        apply; with a key that does not parse, its order and signs stay the last valid
        ones (none before the first), so nothing is sent in a layout nobody chose. */
    Applied apply (ConfigValues& values, const PresetsFile& presets);

    /** [message thread] Hands engine values over: the serial port index, the main output
        and the extra receivers, published together (the input threads see all of it or
        none), then the input key (when it parses: a key that does not leaves the last
        valid one in force), the reset mode and the motion stages. The quaternion's
        order and signs are taken as given. */
    static void handOver (TrackingEngine& engine, const EngineSettings::EngineValues& values);

    /** What resumeInput started. */
    struct Resumed
    {
        EngineSettings::InputSource source = EngineSettings::InputSource::none;
        bool serialEngaged = false;   // serial: the port is opening, open or waited for
        bool midiEngaged = false;     // midi: the device is opening, open or waited for
        juce::String problem;         // why no input runs, in words; empty when one does or none was asked for
    };

    /** [message thread] Starts the input the values name, as the user left it: OSC on
        UDP 8888, or the serial port (or MIDI device) by its name, opened when it is
        there and waited for when it is not. */
    Resumed resumeInput (const ConfigValues& values);

    /** [message thread] The quaternion layout in force: the last valid key's (empty
        before one). */
    const juce::Array<int>& getQuaternionOrder() const noexcept   { return quatOrder; }
    const juce::Array<int>& getQuaternionSigns() const noexcept   { return quatSigns; }

    /** [message thread] Each extra receiver row as the last apply planned it. */
    const std::vector<Receivers::RowPlan>& getReceiverPlans() const noexcept   { return receiverPlans; }

    /** [message thread] The words for each of the four receiver rows now. */
    std::vector<StatusText::Short> receiverStates (const EngineStatus& status) const;

    /** [any thread] The words for each of the four receiver rows: a row the engine was
        given (plans' sending rows, in order, as status.receivers reports them) in the
        engine's words, any other as its plan says; a row beyond the plans is off. */
    static std::vector<StatusText::Short> receiverStates (const std::vector<Receivers::RowPlan>& plans,
                                                          const EngineStatus& status);

private:
    TrackingEngine engine;
    std::vector<Receivers::RowPlan> receiverPlans;

    // The quaternion layout of the last key that parsed.
    juce::Array<int> quatOrder, quatSigns;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfigurationRunner)
};
