#pragma once

#include "config/ConfigValues.h"
#include "config/PresetsFile.h"
#include "config/Receivers.h"
#include "config/SettingsStore.h"
#include "engine/Bridge.h"

#include <functional>

/**
    The bridge without a window, for a machine with no display (a Raspberry Pi, a
    studio rack): the same engine and the same settings file as the window. It
    resumes the input the file names and reports in text lines: one for each change
    of the input's, the output's or an extra receiver's state, and the rate every few
    seconds. Receivers with a preset take it from presets.xml, found as the window
    finds it.

    Everything here runs on the message thread.
*/
class HeadlessBridge  : private juce::Timer
{
public:
    /** Receives each report line, without a line end. */
    using Print = std::function<void (const juce::String& line)>;

    /** How often the engine's state is looked at, and how often the rate is reported. */
    static constexpr int statusIntervalMs = 250;
    static constexpr int rateIntervalMs = 5000;

    /** [message thread] */
    explicit HeadlessBridge (Print print);

    /** [message thread] Stops the input and the output. */
    ~HeadlessBridge() override;

    /** [message thread] Reads the settings file, hands its configuration to the engine
        and resumes the input it names. False, with a line saying why, when the file
        holds no configuration (it is missing, unreadable, or marked not to be used).
    */
    bool start (const juce::File& settingsFile,
                const juce::File& presetsSearchStart = juce::File::getCurrentWorkingDirectory(),
                const juce::File& programFolder = SettingsStore::executableFolder());

    /** [message thread] The engine, for tests that stand in for its host lookup. */
    Bridge& getBridge() noexcept   { return bridge; }

private:
    void timerCallback() override;
    void report (bool withRate);

    Print print;
    Bridge bridge;
    PresetsFile presets;
    std::vector<Receivers::RowPlan> receiverPlans;
    juce::String shownInput, shownOutput;
    juce::StringArray shownReceivers;
    double lastRateMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadlessBridge)
};
