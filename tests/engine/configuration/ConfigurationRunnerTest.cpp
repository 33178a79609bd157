#include "engine/configuration/ConfigurationRunner.h"

#include <gtest/gtest.h>

// What both programs rely on when they hand a configuration over: the repairs they
// show, the quaternion layout that serves while a key is bad, and the input resumed.

TEST (ConfigurationRunner, ABadOutputKeyKeepsTheLastValidLayoutAndNoneBeforeTheFirst)
{
    const PresetsFile noPresets;
    ConfigValues values;
    values.quatsOscActive = true;
    values.quatsKey = "nonsense";

    ConfigurationRunner fresh;
    const auto first = fresh.apply (values, noPresets);
    EXPECT_FALSE (first.quatKeyValid);
    EXPECT_TRUE (first.engineValues.quatEnabled);
    EXPECT_TRUE (first.engineValues.quatOrder.isEmpty());

    ConfigurationRunner runner;
    values.quatsKey = "qW, -qY, qX, -qZ";
    const auto valid = runner.apply (values, noPresets);
    ASSERT_TRUE (valid.quatKeyValid);
    EXPECT_EQ (valid.engineValues.quatOrder, juce::Array<int> ({ 0, 2, 1, 3 }));
    EXPECT_EQ (valid.engineValues.quatSigns, juce::Array<int> ({ 1, -1, 1, -1 }));

    values.quatsKey = "qW, qX";
    const auto bad = runner.apply (values, noPresets);
    EXPECT_FALSE (bad.quatKeyValid);
    EXPECT_EQ (bad.engineValues.quatOrder, valid.engineValues.quatOrder);
    EXPECT_EQ (bad.engineValues.quatSigns, valid.engineValues.quatSigns);
}

TEST (ConfigurationRunner, RepairedTextsAreWrittenBackAndSaidOnce)
{
    const PresetsFile noPresets;
    ConfigurationRunner runner;
    ConfigValues values;

    const auto applied = runner.apply (values, noPresets);
    EXPECT_TRUE (applied.textsRepaired);
    EXPECT_EQ (values.quatsOscAddress, "/quaternions");
    EXPECT_EQ (values.inputKey, "qW, qX, qY, qZ");

    EXPECT_FALSE (runner.apply (values, noPresets).textsRepaired);

    values.mountingRotation = "1, 2";
    EXPECT_TRUE (runner.apply (values, noPresets).mountingUnreadable);
}

TEST (ConfigurationRunner, TheInputResumedIsTheOneTheSettingsNameOrTheReasonThereIsNone)
{
    using Source = EngineSettings::InputSource;

    struct Case
    {
        const char* inputSource;
        const char* serialPortName;
        Source source;
        bool serialEngaged;
        const char* problem;
    };

    const Case cases[] = {
        { "serial", "", Source::serial, false, "inputSource is \"serial\" but serialPortName is empty: no input" },
        // A port not there yet is waited for: the user's choice stands.
        { "serial", "/dev/vantorel-no-such-port", Source::serial, true, "" },
        { "", "", Source::none, false, "inputSource is \"\": no input runs (set it to \"osc\", or to \"serial\" with serialPortName)" },
        { "usb", "", Source::none, false, "inputSource is \"usb\": no input runs (set it to \"osc\", or to \"serial\" with serialPortName)" },
    };

    for (const auto& c : cases)
    {
        ConfigurationRunner runner;
        ConfigValues values;
        values.inputSource = c.inputSource;
        values.serialPortName = c.serialPortName;

        const auto resumed = runner.resumeInput (values);
        EXPECT_EQ (resumed.source, c.source) << c.inputSource;
        EXPECT_EQ (resumed.serialEngaged, c.serialEngaged) << c.inputSource << " " << c.serialPortName;
        EXPECT_EQ (resumed.problem, juce::String (c.problem));
        EXPECT_EQ (runner.getEngine().isSerialEngaged(), c.serialEngaged);
    }
}
