#include "OptionsWindowFixture.h"
#include "support/UiTestSupport.h"
#include "logic/config/SettingsStore.h"
#include "support/OscSink.h"

#include <EmbeddedResources.h>

using Access = MainComponentTestAccess;
using namespace UiTest;


namespace
{
/** A quaternion preset (w last) and an angles preset, for the extra receivers. */
const char* const receiverPresets = R"(<?xml version="1.0"?>
<presets>
  <preset ID="1" name="Quaternion, w last" quatsOscActive="1" quatsOscAddress="/quaternion" quatsKey="qX, qY, qZ, qW"/>
  <preset ID="2" name="Yaw and roll" rollOscActive="1" yawOscActive="1" rollOscAddress="/r" yawOscAddress="/y"
          rollOscMin="0" rollOscMax="1" yawOscMin="0" yawOscMax="1"/>
</presets>
)";

/** The receivers value as the settings file keeps it, whatever form it is kept in. */
juce::String storedReceivers (const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.doNotSave = true;
    return juce::PropertiesFile (file, options).getValue ("receivers");
}

bool near (const std::vector<float>& got, const std::vector<float>& expected)
{
    if (got.size() != expected.size())
        return false;

    for (size_t i = 0; i < got.size(); ++i)
        if (std::abs (got[i] - expected[i]) > 1e-5f)
            return false;

    return true;
}
} // namespace

TEST_F (OptionsWindowTest, ExtraReceiversSendTheirPresetsMessagesStopAtOnceAndSurviveARestart)
{
    presets.folder.getChildFile ("presets.xml").replaceWithText (receiverPresets);
    TestSupport::OscSink mainSink, anglesSink, quaternionSink;
    const auto turned = Orientation::fromEulerAngles (90.0, 0.0, 0.0);

    {
        auto c = makeComponent();
        auto& engine = Access::engine (*c);
        Access::portNumber (*c).setText (juce::String (mainSink.port()), juce::sendNotificationSync);
        Access::quatsOscAddress (*c).setText ("/main", juce::sendNotificationSync);

        c->showOptions();
        auto& rows = Options::receivers (Access::optionsWindow (*c)->getOptions());

        // Filled in as a person does: the preset, the host, the port, then the switch.
        const auto fill = [&rows] (int row, int presetItem, int port)
        {
            Rows::preset (rows, row).setSelectedItemIndex (presetItem, juce::sendNotificationSync);
            Rows::host (rows, row).setText ("127.0.0.1", juce::sendNotificationSync);
            Rows::port (rows, row).setText (juce::String (port), juce::sendNotificationSync);
            Rows::enabled (rows, row).triggerClick();
            return pumpUntil ([&] { return Rows::enabled (rows, row).getToggleState(); });
        };

        ASSERT_TRUE (fill (0, 2, anglesSink.port()));
        ASSERT_TRUE (fill (1, 1, quaternionSink.port()));
        EXPECT_EQ (Rows::preset (rows, 0).getText(), "Yaw and roll");

        engine.processSample (turned);
        ASSERT_TRUE (pumpUntil ([&] { return mainSink.count() == 1 && anglesSink.count() == 2 && quaternionSink.count() == 1; }));
        EXPECT_EQ (mainSink.messages()[0].address, "/main");
        EXPECT_EQ (anglesSink.messages()[0].address, "/r");
        EXPECT_TRUE (near (anglesSink.messages()[0].values, { 0.5f }));
        EXPECT_EQ (anglesSink.messages()[1].address, "/y");
        EXPECT_TRUE (near (anglesSink.messages()[1].values, { 0.75f }));
        EXPECT_EQ (quaternionSink.messages()[0].address, "/quaternion");
        EXPECT_TRUE (near (quaternionSink.messages()[0].values, { (float) turned.x, (float) turned.y, (float) turned.z, (float) turned.w }));

        // Each row says how it goes, and the title bar that all is well.
        ASSERT_TRUE (pumpUntil ([&] { return Rows::state (rows, 0).getText() == "sending" && Rows::state (rows, 1).getText() == "sending"; }));
        EXPECT_EQ (Rows::state (rows, 2).getText(), "off");
        EXPECT_EQ (Access::shownOutputStatus (*c).text, "sending");

        // Off: the next sample does not reach it; the others still get it.
        Rows::enabled (rows, 0).triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return ! Rows::enabled (rows, 0).getToggleState(); }));
        engine.processSample (Orientation::fromEulerAngles (45.0, 0.0, 0.0));
        ASSERT_TRUE (pumpUntil ([&] { return quaternionSink.count() == 2 && mainSink.count() == 2; }));

        // On again: what it gets next is this sample, so nothing came in between.
        Rows::enabled (rows, 0).triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return Rows::enabled (rows, 0).getToggleState(); }));
        engine.processSample (Orientation::fromEulerAngles (-90.0, 0.0, 0.0));
        ASSERT_TRUE (pumpUntil ([&] { return anglesSink.count() == 4; }));
        EXPECT_TRUE (near (anglesSink.messages()[3].values, { 0.25f }));

        // Kept like any other setting, after the delayed write.
        ASSERT_TRUE (pumpUntil ([&] { return Receivers::read (storedReceivers (settingsFile())).rows.size() == 2; }));
    }

    // A restart sends to them at once, before the Options window is ever opened.
    auto c = makeComponent();
    Access::engine (*c).processSample (turned);
    ASSERT_TRUE (pumpUntil ([&] { return anglesSink.count() == 6 && quaternionSink.count() == 4; }));
    EXPECT_TRUE (near (anglesSink.messages()[5].values, { 0.75f }));

    c->showOptions();
    auto& rows = Options::receivers (Access::optionsWindow (*c)->getOptions());
    EXPECT_TRUE (Rows::enabled (rows, 0).getToggleState());
    EXPECT_EQ (Rows::preset (rows, 0).getText(), "Yaw and roll");
    EXPECT_EQ (Rows::port (rows, 0).getText(), juce::String (anglesSink.port()));
    EXPECT_TRUE (Rows::enabled (rows, 1).getToggleState());
    EXPECT_EQ (Rows::preset (rows, 1).getText(), "Quaternion, w last");
    EXPECT_EQ (Rows::host (rows, 1).getText(), "127.0.0.1");
}

TEST_F (OptionsWindowTest, AReceiverWhosePresetComesBackToPresetsXmlResumes)
{
    const auto file = presets.folder.getChildFile ("presets.xml");
    ASSERT_TRUE (file.replaceWithText (receiverPresets));
    TestSupport::OscSink sink;
    const auto value = juce::String (R"(<RECEIVERS><RECEIVER enabled="1" preset="3" host="127.0.0.1" port=")")
                     + juce::String (sink.port()) + R"("/></RECEIVERS>)";

    // The main window's own messages are all off: whatever arrives is the row's.
    writeSettingsFile (settingsFile(), { { "ipAddress", "127.0.0.1" }, { "portNumber", "9" },
                                         { "receivers", value }, { "loadSettingsFile", "1" } });
    auto c = makeComponent();
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownOutputStatus (*c).text == "receiver 1: preset 3 missing"; }))
        << Access::shownOutputStatus (*c).text;
    EXPECT_EQ (Access::presetsCB (*c).getNumItems(), 2);

    // Edited on disk while the program runs: the box offers it and the row sends again.
    const auto withPreset3 = juce::String (receiverPresets).replace (
        "</presets>", R"(  <preset ID="3" name="Roll back" rollOscActive="1" rollOscAddress="/back" rollOscMin="0" rollOscMax="1"/>)"
                      "\n</presets>");
    ASSERT_TRUE (file.replaceWithText (withPreset3));
    ASSERT_TRUE (pumpUntil ([&] { return Access::presetsCB (*c).getNumItems() == 3; }));
    EXPECT_EQ (Access::presetsCB (*c).getItemText (2), "Roll back");
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownOutputStatus (*c).text == "all messages off"; }))
        << Access::shownOutputStatus (*c).text;

    Access::engine (*c).processSample ({ 1.0, 0.0, 0.0, 0.0 });
    ASSERT_TRUE (pumpUntil ([&] { return sink.count() == 1; }));
    EXPECT_EQ (sink.messages()[0].address, "/back");

    // Gone again: the row stops and says so.
    ASSERT_TRUE (file.replaceWithText (receiverPresets));
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownOutputStatus (*c).text == "receiver 1: preset 3 missing"; }))
        << Access::shownOutputStatus (*c).text;
    EXPECT_EQ (Access::presetsCB (*c).getNumItems(), 2);
}

TEST_F (OptionsWindowTest, AReceiverInTroubleSaysSoInItsRowAndInTheOutputBar)
{
    presets.folder.getChildFile ("presets.xml").replaceWithText (receiverPresets);
    TestSupport::OscSink sink;
    const auto value = juce::String (R"(<RECEIVERS><RECEIVER enabled="1" preset="0" host="127.0.0.1" port=")")
                     + juce::String (sink.port()) + R"("/><RECEIVER enabled="1" preset="9" host="h" port="1"/>)"
                     + R"(<RECEIVER enabled="1" preset="x"/><RECEIVER enabled="1" port="1"/></RECEIVERS>)";

    writeSettingsFile (settingsFile(), { { "ipAddress", "127.0.0.1" }, { "portNumber", juce::String (sink.port()) },
                                         { "rollOscActive", "1" }, { "rollOscAddress", "/roll" },
                                         { "receivers", value }, { "loadSettingsFile", "1" } });
    auto c = makeComponent();

    // The first row in trouble is named in the main window, which has no room for more.
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownOutputStatus (*c).text == "receiver 2: preset 9 missing"; }))
        << Access::shownOutputStatus (*c).text;
    EXPECT_EQ (Access::shownOutputStatus (*c).tone, StatusText::Tone::attention);

    c->showOptions();
    auto& rows = Options::receivers (Access::optionsWindow (*c)->getOptions());
    ASSERT_TRUE (pumpUntil ([&] { return Rows::state (rows, 0).getText() == "sending"; }));
    EXPECT_EQ (Rows::state (rows, 1).getText(), "preset 9 missing");
    EXPECT_EQ (Rows::state (rows, 2).getText(), "bad row: preset \"x\" is not a number");
    EXPECT_EQ (Rows::state (rows, 3).getText(), "no host");

    // The receiver that is well still gets every sample, as the main output does.
    Access::engine (*c).processSample ({ 1.0, 0.0, 0.0, 0.0 });
    ASSERT_TRUE (pumpUntil ([&] { return sink.count() == 2; }));
    EXPECT_EQ (sink.messages()[0].address, "/roll");
    EXPECT_EQ (sink.messages()[1].address, "/roll");

    // Fixed in its row: the title bar is well again.
    Rows::preset (rows, 1).setSelectedItemIndex (1, juce::sendNotificationSync);
    Rows::host (rows, 1).setText ("127.0.0.1", juce::sendNotificationSync);
    Rows::enabled (rows, 2).setToggleState (false, juce::sendNotificationSync);
    Rows::enabled (rows, 3).setToggleState (false, juce::sendNotificationSync);
    EXPECT_TRUE (pumpUntil ([&] { return Access::shownOutputStatus (*c).text == "sending"; })) << Access::shownOutputStatus (*c).text;
}

