#include "logic/config/EngineSettings.h"
#include "logic/config/Receivers.h"
#include "logic/status/ReceiverStatus.h"

#include <gtest/gtest.h>

using Receivers::Row;
using Receivers::Use;

namespace
{
Row row (bool enabled, int preset, const char* host, const char* port, const char* problem = "")
{
    Row r;
    r.enabled = enabled;
    r.preset = preset;
    r.host = host;
    r.port = port;
    r.problem = problem;
    return r;
}

juce::String describe (const Row& r)
{
    return juce::String (r.enabled ? "on" : "off") + " preset " + juce::String (r.preset) + " " + r.host + ":"
         + r.port + (r.problem.isEmpty() ? juce::String() : " (" + r.problem + ")");
}

juce::StringArray describe (const std::vector<Row>& rows)
{
    juce::StringArray lines;

    for (const auto& r : rows)
        lines.add (describe (r));

    return lines;
}
} // namespace

TEST (ReceiversValue, ReadsRowsAndSaysWhatItLeavesOut)
{
    const struct
    {
        const char* what;
        const char* value;
        juce::StringArray rows;
        juce::StringArray leftOut;
    } cases[] = {
        { "an older file: no key, no receivers", "", {}, {} },
        { "only white space", " \n\t", {}, {} },
        { "the example", R"(<RECEIVERS><RECEIVER enabled="1" preset="3" host="127.0.0.1" port="9000"/></RECEIVERS>)",
          { "on preset 3 127.0.0.1:9000" }, {} },
        { "an empty list", "<RECEIVERS/>", {}, {} },
        { "written by hand, over lines, in any attribute order",
          "<RECEIVERS>\n  <RECEIVER port='9001' host='studio.local' preset='0' enabled='1'/>\n"
          "  <RECEIVER enabled=\"0\" preset=\"12\" host=\"10.0.0.2\" port=\"7120\"/>\n</RECEIVERS>",
          { "on preset 0 studio.local:9001", "off preset 12 10.0.0.2:7120" }, {} },
        { "unknown attributes are ignored",
          R"(<RECEIVERS><RECEIVER enabled="1" preset="2" host="h" port="1" colour="red" name="DAW"/></RECEIVERS>)",
          { "on preset 2 h:1" }, {} },
        { "missing attributes: off, the main window's, empty", "<RECEIVERS><RECEIVER/><RECEIVER host=\"h\"/></RECEIVERS>",
          { "off preset 0 :", "off preset 0 h:" }, {} },
        { "the switch reads as the settings' switches do",
          R"(<RECEIVERS><RECEIVER enabled="2"/><RECEIVER enabled="yes"/><RECEIVER enabled=" 1"/><RECEIVER enabled="0"/></RECEIVERS>)",
          { "on preset 0 :", "off preset 0 :", "on preset 0 :", "off preset 0 :" }, {} },
        { "a port is kept as typed", R"(<RECEIVERS><RECEIVER enabled="1" host="h" port="9000abc"/></RECEIVERS>)",
          { "on preset 0 h:9000abc" }, {} },
        { "escaped text", R"(<RECEIVERS><RECEIVER host="a&amp;b&quot;&lt;&#233;" port="1"/></RECEIVERS>)",
          { juce::String (juce::CharPointer_UTF8 ("off preset 0 a&b\"<\xc3\xa9:1")) }, {} },
        { "presets that are not numbers make bad rows, off",
          R"(<RECEIVERS><RECEIVER enabled="1" preset="abc" host="h" port="1"/><RECEIVER enabled="1" preset="-1"/>)"
          R"(<RECEIVER enabled="1" preset="01"/><RECEIVER enabled="1" preset=""/></RECEIVERS>)",
          { "off preset 0 h:1 (preset \"abc\" is not a number)", "off preset 0 : (preset \"-1\" is not a number)",
            "off preset 0 : (preset \"01\" is not a number)", "off preset 0 : (preset \"\" is not a number)" }, {} },
        { "more bad presets, one too long to quote whole",
          R"(<RECEIVERS><RECEIVER preset="1.5"/><RECEIVER preset="+2"/><RECEIVER preset="99999999999999999999"/></RECEIVERS>)",
          { "off preset 0 : (preset \"1.5\" is not a number)", "off preset 0 : (preset \"+2\" is not a number)",
            "off preset 0 : (preset \"999999999999...\" is not a number)" }, {} },
        { "more than four: the first four are kept",
          R"(<RECEIVERS><RECEIVER port="1"/><RECEIVER port="2"/><RECEIVER port="3"/><RECEIVER port="4"/>)"
          R"(<RECEIVER port="5"/><RECEIVER port="6"/></RECEIVERS>)",
          { "off preset 0 :1", "off preset 0 :2", "off preset 0 :3", "off preset 0 :4" },
          { "receiver 5: only 4 are kept", "receiver 6: only 4 are kept" } },
        { "other elements and text between rows",
          R"(<RECEIVERS>text<GROUP/><RECEIVER port="1"/><receiver port="2"/></RECEIVERS>)",
          { "off preset 0 :1" }, { "<GROUP> is not a RECEIVER", "<receiver> is not a RECEIVER" } },
        { "not XML", "127.0.0.1:9000", {}, { "the value is not XML" } },
        { "cut short", R"(<RECEIVERS><RECEIVER enabled="1" host="h")", {}, { "the value is not XML" } },
        // The XML library hangs on the first and reads past the end of the second.
        { "an instruction before text", R"(<RECEIVERS><?x?>b<RECEIVER enabled="1"/></RECEIVERS>)", {}, { "the value is not XML" } },
        { "an open character reference", R"(<RECEIVERS><RECEIVER host="&#x)", {}, { "the value is not XML" } },
        { "another list", R"(<PRESETS><RECEIVER port="1"/></PRESETS>)", {}, { "<PRESETS> is not RECEIVERS" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto list = Receivers::read (c.value);
        EXPECT_EQ (describe (list.rows).joinIntoString ("\n"), c.rows.joinIntoString ("\n"));
        EXPECT_EQ (list.leftOut.joinIntoString ("\n"), c.leftOut.joinIntoString ("\n"));
    }
}

TEST (ReceiversValue, WritesWhatReadsBackTheSame)
{
    const std::vector<std::vector<Row>> cases {
        {},
        { row (true, 3, "127.0.0.1", "9000") },
        { row (false, 0, "", ""), row (true, 12, "studio-mac.local", "7120") },
        { row (true, 1, "a&b\"<>'", "9000abc"), row (false, 2, juce::CharPointer_UTF8 ("h\xc3\xb6st\ttab"), " 1 ") },
        { row (true, 0, "a", "1"), row (true, 0, "b", "2"), row (true, 0, "c", "3"), row (true, 0, "d", "4") },
    };

    for (const auto& rows : cases)
    {
        SCOPED_TRACE (describe (rows).joinIntoString ("; "));
        const auto value = Receivers::write (rows);
        const auto list = Receivers::read (value);
        EXPECT_EQ (list.rows, rows);
        EXPECT_TRUE (list.leftOut.isEmpty());

        // Written as the settings file hands a stored XML value back, so keeping it
        // there changes nothing.
        if (auto element = juce::parseXML (value))
            EXPECT_EQ (element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), value);
        else
            EXPECT_TRUE (value.isEmpty());
    }

    EXPECT_EQ (Receivers::write ({ row (true, 3, "127.0.0.1", "9000") }),
               R"(<RECEIVERS><RECEIVER enabled="1" preset="3" host="127.0.0.1" port="9000"/></RECEIVERS>)");
}

TEST (ReceiversValue, ARowsRateLimitIsKeptAndGoesToItsReceiverAlone)
{
    auto limited = row (true, 0, "127.0.0.1", "9000");
    limited.rate = "60";
    const auto value = Receivers::write ({ limited, row (true, 0, "127.0.0.1", "9001") });
    EXPECT_EQ (value, R"(<RECEIVERS><RECEIVER enabled="1" preset="0" host="127.0.0.1" port="9000" rate="60"/>)"
                      R"(<RECEIVER enabled="1" preset="0" host="127.0.0.1" port="9001"/></RECEIVERS>)");
    EXPECT_EQ (Receivers::read (value).rows[0], limited);

    ConfigValues applied;
    applied.sendRateLimit = "25";
    applied.receivers = value;
    PresetsFile noPresets;
    const auto plans = Receivers::plan (applied, OutputSettings(), noPresets);
    ASSERT_EQ (plans.size(), 2u);
    EXPECT_EQ (plans[0].output.maxRate, 60.0);
    EXPECT_EQ (plans[1].output.maxRate, 0.0);   // not the main output's limit
}

TEST (ReceiversValue, BlankRowsAtTheEndBadRowsAndAFifthAreNotWritten)
{
    // Nobody filled anything in: no value at all.
    EXPECT_EQ (Receivers::write ({ Row(), Row(), Row(), Row() }), "");

    // A blank row before a used one keeps its place; blank ones after it go.
    const auto value = Receivers::write ({ Row(), row (true, 0, "h", "1"), Row(), Row() });
    EXPECT_EQ (describe (Receivers::read (value).rows), juce::StringArray ("off preset 0 :", "on preset 0 h:1"));

    // A bad row is written off, as it was read; with nothing else in it, not at all.
    const auto bad = Receivers::write ({ row (true, 0, "h", "1", "preset \"x\" is not a number") });
    EXPECT_EQ (describe (Receivers::read (bad).rows), juce::StringArray ("off preset 0 h:1"));
    EXPECT_EQ (Receivers::write ({ row (false, 0, "", "", "preset \"3z\" is not a number") }), "");

    // Only four rows exist.
    const auto five = Receivers::write ({ row (true, 0, "a", "1"), row (true, 0, "b", "2"), row (true, 0, "c", "3"),
                                          row (true, 0, "d", "4"), row (true, 0, "e", "5") });
    EXPECT_EQ (Receivers::read (five).rows.size(), 4u);
    EXPECT_TRUE (Receivers::read (five).leftOut.isEmpty());
}

//==============================================================================
namespace
{
/** Two presets in the shape of presets.xml, listed out of order. */
const char* const presetsText = R"(<?xml version="1.0"?>
<presets>
  <preset ID="2" name="Angles" rollOscActive="1" pitchOscActive="1" yawOscActive="1" rpyOscActive="1"
          rollOscAddress="/r" pitchOscAddress="" yawOscAddress="y" rollOscMin="0" rollOscMax="1"
          rpyOscAddress="/rotation" yprOrderCB="6" quatsKey="nonsense" portNumber="7120"/>
  <preset ID="1" name="Quaternion" quatsOscActive="1" quatsOscAddress="/SceneRotator/quaternions"
          quatsKey="qW, -qY, qX, -qZ" portNumber="8000"/>
  <preset ID="3" name="Angles, the window's key" rollOscActive="1"/>
</presets>
)";

class ReceiversPlan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (file.getFile().replaceWithText (presetsText));
        ASSERT_EQ (presets.loadFile (file.getFile()), PresetsFile::Status::loaded);

        main.quatsOscActive = true;
        main.quatsOscAddress = "/q";
        main.quatsKey = "qW, qX, qY";   // does not parse: the main output keeps its last layout
        main.pitchOscActive = true;
        main.rollOscAddress = "/roll";
        main.pitchOscAddress = "/pitch";
        main.yawOscAddress = "/yaw";
        main.combinedOscAddress = "/rpy";
        main.pitchOscMin = "-90";
        main.pitchOscMax = "90";
        main.combinedOrder = CombinedOrder::ypr;
        main.ipAddress = "10.0.0.1";
        main.portNumber = "9000";

        mainOutput = EngineSettings::toEngineValues (main);
        mainOutput.quatOrder = { 0, 1, 2, 3 };
        mainOutput.quatSigns = { 1, 1, -1, 1 };
    }

    std::vector<Receivers::RowPlan> planFor (const std::vector<Row>& rows)
    {
        auto applied = main;
        applied.receivers = Receivers::write (rows);
        return Receivers::plan (applied, mainOutput, presets);
    }

    juce::TemporaryFile file { ".xml" };
    PresetsFile presets;
    ConfigValues main;
    OutputSettings mainOutput;
};
} // namespace

TEST_F (ReceiversPlan, AsTheMainWindowSendsExactlyTheMainOutputsMessages)
{
    const auto plans = planFor ({ row (true, 0, "studio.local", "9001abc") });
    ASSERT_EQ (plans.size(), 1u);
    EXPECT_EQ (plans[0].use, Use::sending);

    auto expected = mainOutput;
    expected.host = "studio.local";
    expected.port = 9001;   // read as the main window's port is

    const auto& o = plans[0].output;
    EXPECT_EQ (o.quatEnabled, expected.quatEnabled);
    EXPECT_EQ (o.quatAddress, expected.quatAddress);
    EXPECT_EQ (o.quatOrder, expected.quatOrder);
    EXPECT_EQ (o.quatSigns, expected.quatSigns);
    EXPECT_EQ (o.pitch.enabled, true);
    EXPECT_EQ (o.pitch.min, -90.0f);
    EXPECT_EQ (o.combinedOrder, "ypr");
    EXPECT_EQ (o.host, expected.host);
    EXPECT_EQ (o.port, expected.port);
}

TEST_F (ReceiversPlan, APresetGoesOnTopOfTheMainConfigurationAsInTheMainWindow)
{
    const auto plans = planFor ({ row (true, 2, "127.0.0.1", "9002"), row (true, 1, "127.0.0.1", "9003"),
                                  row (true, 3, "127.0.0.1", "9004") });
    ASSERT_EQ (plans.size(), 3u);

    // Angles: every switch from the preset (the quaternion's, absent, is off); what it
    // gives replaces the main window's, an empty or absent value keeps it; addresses
    // are repaired; the port is the row's, never the preset's.
    const auto& angles = plans[0].output;
    EXPECT_EQ (plans[0].use, Use::sending);
    EXPECT_FALSE (angles.quatEnabled);
    EXPECT_TRUE (angles.roll.enabled && angles.pitch.enabled && angles.yaw.enabled && angles.combinedEnabled);
    EXPECT_EQ (angles.roll.address, "/r");
    EXPECT_EQ (angles.roll.min, 0.0f);
    EXPECT_EQ (angles.roll.max, 1.0f);
    EXPECT_EQ (angles.pitch.address, "/pitch");
    EXPECT_EQ (angles.pitch.min, -90.0f);
    EXPECT_EQ (angles.yaw.address, "/y");
    EXPECT_EQ (angles.combinedAddress, "/rotation");
    EXPECT_EQ (angles.combinedOrder, "pyr");
    EXPECT_EQ (angles.port, 9002);
    EXPECT_EQ (angles.host, "127.0.0.1");

    // Its key does not parse and is not the main window's: no quaternion layout.
    EXPECT_TRUE (angles.quatOrder.isEmpty());

    // Quaternion: its own key, the angles off.
    const auto& quaternion = plans[1].output;
    EXPECT_TRUE (quaternion.quatEnabled);
    EXPECT_EQ (quaternion.quatAddress, "/SceneRotator/quaternions");
    EXPECT_EQ (quaternion.quatOrder, juce::Array<int> (0, 2, 1, 3));
    EXPECT_EQ (quaternion.quatSigns, juce::Array<int> (1, -1, 1, -1));
    EXPECT_FALSE (quaternion.roll.enabled || quaternion.pitch.enabled || quaternion.yaw.enabled || quaternion.combinedEnabled);
    EXPECT_EQ (quaternion.port, 9003);

    // A preset without a key keeps the main window's, and with it the main output's layout.
    EXPECT_EQ (plans[2].output.quatOrder, mainOutput.quatOrder);
    EXPECT_EQ (plans[2].output.quatSigns, mainOutput.quatSigns);
    EXPECT_EQ (plans[2].output.quatAddress, "/q");

    // The engine is given the sending rows, in order.
    const auto outputs = Receivers::outputsOf (plans);
    ASSERT_EQ (outputs.size(), 3u);
    EXPECT_EQ (outputs[0].port, 9002);
    EXPECT_EQ (outputs[2].port, 9004);
}

TEST_F (ReceiversPlan, RowsThatSendNothingSayWhy)
{
    const auto value = juce::String (R"(<RECEIVERS><RECEIVER enabled="1" preset="7" host="h" port="1"/>)")
                     + R"(<RECEIVER enabled="0" preset="1" host="h" port="2"/>)"
                     + R"(<RECEIVER enabled="1" preset="x" host="h" port="3"/>)"
                     + R"(<RECEIVER enabled="1" preset="1" host="h" port="4"/></RECEIVERS>)";
    auto applied = main;
    applied.receivers = value;
    const auto plans = Receivers::plan (applied, mainOutput, presets);

    ASSERT_EQ (plans.size(), 4u);
    EXPECT_EQ (plans[0].use, Use::presetMissing);
    EXPECT_EQ (plans[1].use, Use::off);
    EXPECT_EQ (plans[2].use, Use::badRow);
    EXPECT_EQ (plans[3].use, Use::sending);

    using StatusText::Tone;
    EXPECT_EQ (ReceiverStatus::describe (plans[0]), (StatusText::Short { "preset 7 missing", Tone::attention }));
    EXPECT_EQ (ReceiverStatus::describe (plans[1]), (StatusText::Short { "off", Tone::fine }));
    EXPECT_EQ (ReceiverStatus::describe (plans[2]), (StatusText::Short { "bad row: preset \"x\" is not a number", Tone::attention }));

    ASSERT_EQ (Receivers::outputsOf (plans).size(), 1u);
    EXPECT_EQ (Receivers::outputsOf (plans)[0].port, 4);

    // Without presets.xml every preset is missing; the main window's messages still go.
    const PresetsFile none;
    const auto withoutFile = Receivers::plan (applied, mainOutput, none);
    EXPECT_EQ (withoutFile[3].use, Use::presetMissing);

    applied.receivers = Receivers::write ({ row (true, 0, "h", "5") });
    EXPECT_EQ (Receivers::plan (applied, mainOutput, none)[0].use, Use::sending);

    // An older file: nothing to plan.
    applied.receivers = {};
    EXPECT_TRUE (Receivers::plan (applied, mainOutput, presets).empty());
}

TEST (ReceiversStatus, TheOutputBarNamesTheFirstRowThatNeedsAttention)
{
    using StatusText::Tone;
    using Short = StatusText::Short;
    const Short sending { "sending", Tone::fine }, off { "off", Tone::fine };
    const Short notFound { "host not found", Tone::attention }, missing { "preset 7 missing", Tone::attention };

    const struct
    {
        const char* what;
        Short main;
        std::vector<Short> rows;
        Short shown;
    } cases[] = {
        { "no receivers", sending, {}, sending },
        { "all well", sending, { sending, off, off, off }, sending },
        { "one row in trouble", sending, { sending, off, notFound, missing }, { "receiver 3: host not found", Tone::attention } },
        { "the main output's own trouble first", Short { "no host", Tone::attention }, { missing }, { "no host", Tone::attention } },
        { "all messages off is not trouble", Short { "all messages off", Tone::fine }, { missing },
          { "receiver 1: preset 7 missing", Tone::attention } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (ReceiverStatus::overall (c.main, c.rows), c.shown);
    }
}

TEST (ReceiversStatus, TheOptionsWindowSaysWhatWasLeftOut)
{
    EXPECT_EQ (Receivers::describeLeftOut (Receivers::read ("")), "");
    EXPECT_EQ (Receivers::describeLeftOut (Receivers::read ("junk")), "Left out of the settings: the value is not XML.");
    EXPECT_EQ (Receivers::describeLeftOut (Receivers::read ("<RECEIVERS><X/><Y/></RECEIVERS>")),
               "Left out of the settings: <X> is not a RECEIVER; <Y> is not a RECEIVER.");
}
