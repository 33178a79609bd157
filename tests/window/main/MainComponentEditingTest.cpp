#include "support/UiTestSupport.h"
#include "MainComponentFixture.h"
#include "support/OscTestPeer.h"
#include "logic/config/DisplayText.h"
#include "logic/config/EngineSettings.h"
#include "logic/config/PresetsFile.h"
#include "logic/config/SettingsStore.h"

using Access = MainComponentTestAccess;
using namespace UiTest;

// What the window does with each edit: the hooks, the key alerts, the input switch and the display.

TEST_F (MainComponentTest, EveryHookAppliesOnceAndOnlyForUserActions)
{
    writePresets();
    auto c = makeComponent();
    closeMessageBoxes();

    for (auto* toggle : Access::outputToggles (*c))
        EXPECT_EQ (runsCausedBy (*c, [&] { toggle->triggerClick(); }), 1) << toggle->getButtonText();

    for (auto* field : Access::editableFields (*c))
    {
        const auto newText = field == &Access::quatsKey (*c) ? juce::String ("qW") : field->getText() + "1";
        EXPECT_EQ (runsCausedBy (*c, [&] { field->setText (newText, juce::sendNotification); }), 1)
            << field->getText();
    }

    auto& ports = Access::portChoice (*c);
    ports.addItem ("ttyTEST0", ports.getNumItems() + 1);
    EXPECT_EQ (runsCausedBy (*c, [&] { ports.setSelectedItemIndex (ports.getNumItems() - 1); }), 1);
    EXPECT_EQ (Access::engine (*c).getPortIndex(), ports.getNumItems() - 1);

    // Refresh drops the selection, and that change reaches the engine as well.
    EXPECT_EQ (runsCausedBy (*c, [&] { c->refreshPortList(); }), 1);
    EXPECT_EQ (Access::engine (*c).getPortIndex(), -1);
    EXPECT_EQ (ports.getSelectedId(), 0);

    EXPECT_EQ (runsCausedBy (*c, [&] { Access::combinedOrder (*c).setSelectedId (3); }), 1);
    EXPECT_EQ (runsCausedBy (*c, [&] { Access::presetsCB (*c).setSelectedId (2); }), 1);

    // Things the program does by itself apply nothing.
    EXPECT_EQ (runsCausedBy (*c, [&] { pumpFor (200); }), 0);
    EXPECT_EQ (runsCausedBy (*c, [&] { c->refreshPortList(); }), 0);
    EXPECT_EQ (runsCausedBy (*c, [&] { Access::presetsCB (*c).setSelectedId (2); }), 0);
    EXPECT_EQ (runsCausedBy (*c, [&] { Access::click (Access::resetButton (*c)); }), 0);
}

TEST_F (MainComponentTest, EditorLeftUnchangedAppliesNothingAndRepairsAreShown)
{
    auto c = makeComponent();
    closeMessageBoxes();
    auto& address = Access::rollOscAddress (*c);

    EXPECT_EQ (runsCausedBy (*c, [&] {
                   address.showEditor();
                   address.hideEditor (false);
               }),
               0);

    address.setText ("roll", juce::sendNotification);
    EXPECT_EQ (address.getText(), "/roll");
    address.setText (" roll", juce::sendNotification);
    EXPECT_EQ (address.getText(), "/ roll");
    address.setText ("//roll", juce::sendNotification);
    EXPECT_EQ (address.getText(), "//roll");
    address.setText ("", juce::sendNotification);
    EXPECT_EQ (address.getText(), "/roll");
}

TEST_F (MainComponentTest, BadKeyShowsMessageBoxWhileTheRestIsAppliedAndSaved)
{
    {
        auto c = makeComponent();
        Access::state (*c).setField (ConfigFields::rollOscAddress, juce::String ("angle"));
        Access::quatsKey (*c).setText ("qW, qX, qY", juce::sendNotification);

        const auto boxes = openMessageBoxes();
        ASSERT_EQ (boxes.size(), 1u);
        EXPECT_EQ (boxes.front()->getName(), "Use the following format:");

        // The last good key stays in force.
        EXPECT_EQ (Access::quatsKeySigns (*c), juce::Array<int> ({ 1, 1, -1, 1 }));
        EXPECT_EQ (Access::rollOscAddress (*c).getText(), "/angle");

        // Saved after the delayed write, while the box is still open.
        ASSERT_TRUE (pumpUntil ([&] { return valueOf (readSettingsFile (settingsFile()), "quatsKey") == "qW, qX, qY"; }));
    }

    EXPECT_EQ (valueOf (readSettingsFile (settingsFile()), "rollOscAddress"), "/angle");
}

namespace
{
/** The window with a serial port that opens or refuses on demand. */
class FakeSerialComponent : public MainComponent
{
public:
    using MainComponent::MainComponent;

    bool portOpens = false;

protected:
    bool connectSerialPort() override { return portOpens; }
};

struct InputState
{
    bool serial, osc, portControlsShown, portControlsEnabled;
    const char* connectText;
    bool connectOn, resetEnabled;
};

void expectState (MainComponent& c, const InputState& expected, const char* step)
{
    SCOPED_TRACE (step);
    EXPECT_EQ (Access::serialButton (c).getToggleState(), expected.serial);
    EXPECT_EQ (Access::oscButton (c).getToggleState(), expected.osc);
    for (auto* control : std::initializer_list<juce::Component*> { &Access::refreshButton (c), &Access::connectButton (c),
                                                                   &Access::portChoice (c) })
        EXPECT_EQ (control->isVisible(), expected.portControlsShown);
    EXPECT_EQ (Access::refreshButton (c).isEnabled(), expected.portControlsEnabled);
    EXPECT_EQ (Access::portChoice (c).isEnabled(), expected.portControlsEnabled);
    EXPECT_EQ (Access::connectButton (c).getButtonText(), expected.connectText);
    EXPECT_EQ (Access::connectButton (c).getToggleState(), expected.connectOn);
    EXPECT_EQ (Access::resetButton (c).isEnabled(), expected.resetEnabled);
}
} // namespace

TEST_F (MainComponentTest, InputSourceStateMachine)
{
    FakeSerialComponent c (settings.folder, presets.folder, program.folder);
    auto click = [&] (juce::Button& b) { Access::click (b); };
    auto& connect = Access::connectButton (c);

    const InputState serialClosed { true, false, true, true, "Connect", false, true };
    const InputState serialOpen { true, false, true, false, "Disconnect", true, true };
    const InputState afterDisconnect { true, false, true, true, "Connect", false, false };
    const InputState osc { false, true, false, true, "Connect", false, true };

    expectState (c, serialClosed, "start");

    c.portOpens = false;
    click (connect);
    expectState (c, serialClosed, "connect refused");

    c.portOpens = true;
    click (connect);
    expectState (c, serialOpen, "connect");

    click (Access::serialButton (c));
    expectState (c, serialOpen, "serial while serial");

    click (connect);
    expectState (c, afterDisconnect, "disconnect");

    click (connect);
    click (Access::oscButton (c));
    expectState (c, osc, "osc from open");

    click (Access::oscButton (c));
    expectState (c, osc, "osc while osc");

    click (Access::serialButton (c));
    expectState (c, serialClosed, "serial from osc");

    click (Access::resetButton (c));
    click (Access::refreshButton (c));
    expectState (c, serialClosed, "reset and refresh");
}

TEST_F (MainComponentTest, BadKeyKeepsTheLastGoodOrderAndSignsWhileSwitchAndAddressApply)
{
    OscTestPeer receiver;
    auto c = makeComponent();   // a first start: the default key, w x -y z, is in force
    auto& engine = Access::engine (*c);
    const double h = std::sqrt (0.5);

    // Quietly prepared, then one user edit hands it all over.
    Access::state (*c).setField (ConfigFields::portNumber, juce::String (receiver.getPort()));
    Access::state (*c).setField (ConfigFields::quatsOscActive, true);
    Access::state (*c).setField (ConfigFields::quatsOscAddress, juce::String ("/head"));
    Access::state (*c).setField (ConfigFields::rollOscActive, true);
    Access::state (*c).setField (ConfigFields::rollOscMin, juce::String ("-1"));
    Access::state (*c).setField (ConfigFields::rollOscMax, juce::String ("1"));
    Access::quatsKey (*c).setText (badKey, juce::sendNotification);
    ASSERT_EQ (openMessageBoxes().size(), 1u);

    // The switch and the address are what the window shows; the layout is the last valid one.
    engine.processSample ({ h, 0.0, h, 0.0 });
    auto quaternion = receiver.receive();
    ASSERT_TRUE (quaternion.has_value());
    EXPECT_EQ (quaternion->address, "/head");
    EXPECT_EQ (quaternion->values, std::vector<float> ({ (float) h, 0.0f, (float) -h, 0.0f }));
    auto roll = receiver.receive();
    ASSERT_TRUE (roll.has_value());
    EXPECT_EQ (roll->address, "/roll");

    // Q off while the key is still bad: no quaternion goes out, as the button says.
    // The box came for the edit that made the key bad, not again for this change.
    closeMessageBoxes();
    Access::quatsOscActive (*c).triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! Access::quatsOscActive (*c).getToggleState(); }));
    pumpFor (100);
    EXPECT_TRUE (openMessageBoxes().empty());
    engine.processSample ({ 1.0, 0.0, 0.0, 0.0 });
    auto next = receiver.receive();
    ASSERT_TRUE (next.has_value());
    EXPECT_EQ (next->address, "/roll");
    EXPECT_EQ (next->values, std::vector<float> ({ 0.0f }));

    // A corrected key brings its own layout.
    Access::state (*c).setField (ConfigFields::quatsOscActive, true);
    Access::quatsKey (*c).setText ("-qZ,qY,qX,qW", juce::sendNotification);
    engine.processSample ({ 0.0, 0.0, 0.0, 1.0 });
    quaternion = receiver.receive();
    ASSERT_TRUE (quaternion.has_value());
    EXPECT_EQ (quaternion->address, "/head");
    EXPECT_EQ (quaternion->values, std::vector<float> ({ -1.0f, 0.0f, 0.0f, 0.0f }));
}

TEST_F (MainComponentTest, QOffWithABadKeyFromTheFileSendsNoQuaternion)
{
    OscTestPeer receiver;
    writeSettingsFile (settingsFile(), { { "quatsOscActive", "0" }, { "quatsKey", badKey },
                                         { "rollOscActive", "1" }, { "ipAddress", "127.0.0.1" },
                                         { "portNumber", juce::String (receiver.getPort()) },
                                         { "loadSettingsFile", "1" } });
    auto c = makeComponent();
    pumpFor (100);
    EXPECT_TRUE (openMessageBoxes().empty()) << "a key kept in the file is no edit";

    // Even with Q switched on there is no valid layout yet: nothing but roll.
    for (const bool on : { false, true })
    {
        SCOPED_TRACE (on ? "Q on" : "Q off");
        Access::state (*c).setField (ConfigFields::quatsOscActive, on);
        Access::rollOscAddress (*c).setText (on ? "/roll2" : "/roll1", juce::sendNotification);
        Access::engine (*c).processSample ({ 1.0, 0.0, 0.0, 0.0 });
        const auto first = receiver.receive();
        ASSERT_TRUE (first.has_value());
        EXPECT_EQ (first->address, on ? "/roll2" : "/roll1");
    }

    EXPECT_EQ (StatusText::output (Access::engine (*c).getStatus()).text, "sending");

    // The output bar says it instead, while Q is on.
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownOutputStatus (*c).text == "quaternion key not applied"; }))
        << Access::shownOutputStatus (*c).text;
    EXPECT_TRUE (openMessageBoxes().empty());
}

TEST_F (MainComponentTest, TheBadKeyBoxShowsOncePerEditThatMakesTheKeyBad)
{
    writeSettingsFile (settingsFile(), { { "quatsKey", badKey }, { "ipAddress", "127.0.0.1" },
                                         { "loadSettingsFile", "1" } });

    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE (start == 0 ? "first start" : "second start");
        auto c = makeComponent();
        auto& key = Access::quatsKey (*c);

        const auto boxesAfter = [&] (const std::function<void()>& edit)
        {
            edit();
            pumpFor (100);
            const auto boxes = openMessageBoxes().size();
            closeMessageBoxes();
            return boxes;
        };

        EXPECT_EQ (boxesAfter ([] {}), 0u) << "starting with a bad key";
        EXPECT_EQ (boxesAfter ([&] { Access::rollOscAddress (*c).setText ("/r" + juce::String (start), juce::sendNotification); }), 0u)
            << "another field's edit";
        EXPECT_EQ (boxesAfter ([&] { key.setText ("qW, qX", juce::sendNotification); }), 1u) << "an edit to another bad key";
        EXPECT_EQ (boxesAfter ([&] { Access::rollOscActive (*c).triggerClick(); }), 0u) << "a switch";
        EXPECT_EQ (boxesAfter ([&] { key.setText ("qW, qX, qY, qZ", juce::sendNotification); }), 0u) << "mended";
        EXPECT_EQ (boxesAfter ([&] { key.setText (badKey, juce::sendNotification); }), 1u) << "bad again";
    }
}

TEST_F (MainComponentTest, RangeFieldsRefuseNonNumbersKeepTheirValueAndSayWhy)
{
    OscTestPeer receiver;
    auto c = makeComponent();
    auto& min = Access::rollOscMin (*c);

    Access::state (*c).setField (ConfigFields::portNumber, juce::String (receiver.getPort()));
    Access::state (*c).setField (ConfigFields::rollOscActive, true);
    Access::state (*c).setField (ConfigFields::rollOscMax, juce::String ("1"));
    min.setText ("-1", juce::sendNotification);
    ASSERT_EQ (Access::config (*c).rollOscMin, "-1");

    struct Case { const char* typed; const char* shown; };
    const Case cases[] = {
        { "nan", "roll min kept: not a number" },  { "inf", "roll min kept: infinite" },
        { "-inf", "roll min kept: infinite" },     { "1e39", "roll min kept: beyond a float" },
        { "-1e39", "roll min kept: beyond a float" },
    };

    for (const auto& refused : cases)
    {
        SCOPED_TRACE (refused.typed);
        min.setText (refused.typed, juce::sendNotification);
        EXPECT_EQ (min.getText(), "-1");
        EXPECT_EQ (Access::config (*c).rollOscMin, "-1");
        EXPECT_EQ (Access::shownOutputStatus (*c).text, refused.shown);
        EXPECT_EQ (Access::shownOutputStatus (*c).tone, StatusText::Tone::attention);

        // The engine keeps the last range: roll 0 is the middle of -1..1.
        Access::engine (*c).processSample ({ 1.0, 0.0, 0.0, 0.0 });
        const auto roll = receiver.receive();
        ASSERT_TRUE (roll.has_value());
        EXPECT_EQ (roll->values, std::vector<float> ({ 0.0f }));
    }

    // The next accepted edit ends the note, and the settings never held a refused text.
    Access::rollOscMax (*c).setText ("3", juce::sendNotification);
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownOutputStatus (*c).text == "sending"; }))
        << Access::shownOutputStatus (*c).text;
    c.reset();
    EXPECT_EQ (valueOf (readSettingsFile (settingsFile()), "rollOscMin"), "-1");
}

TEST_F (MainComponentTest, AStoredBoundThatIsNoNumberReadsAsAnEmptyField)
{
    OscTestPeer receiver;
    writeSettingsFile (settingsFile(), { { "rollOscActive", "1" }, { "rollOscAddress", "/roll" },
                                         { "rollOscMin", "nan" }, { "rollOscMax", "1e39" },
                                         { "pitchOscMin", "-inf" }, { "pitchOscMax", "90" },
                                         { "ipAddress", "127.0.0.1" }, { "portNumber", juce::String (receiver.getPort()) },
                                         { "loadSettingsFile", "1" } });
    auto c = makeComponent();

    EXPECT_EQ (Access::rollOscMin (*c).getText(), "");
    EXPECT_EQ (Access::rollOscMax (*c).getText(), "");
    EXPECT_EQ (Access::pitchOscMin (*c).getText(), "");
    EXPECT_EQ (Access::pitchOscMax (*c).getText(), "90");

    Access::engine (*c).processSample ({ 1.0, 0.0, 0.0, 0.0 });
    const auto roll = receiver.receive();
    ASSERT_TRUE (roll.has_value());
    EXPECT_EQ (roll->values, std::vector<float> ({ 0.0f }));
}

TEST_F (MainComponentTest, DisplayFollowsTheEngineThroughChangesAndBack)
{
    auto c = makeComponent();
    auto& engine = Access::engine (*c);
    const std::vector<juce::Label*> labels { &Access::rollLabel (*c), &Access::pitchLabel (*c),
                                             &Access::yawLabel (*c), &Access::rollValueLabel (*c),
                                             &Access::pitchValueLabel (*c), &Access::yawValueLabel (*c) };
    auto expected = [&]
    {
        return juce::StringArray { DisplayText::angle (engine.getRoll()), DisplayText::angle (engine.getPitch()),
                                   DisplayText::angle (engine.getYaw()), DisplayText::value (engine.getScaledRoll()),
                                   DisplayText::value (engine.getScaledPitch()),
                                   DisplayText::value (engine.getScaledYaw()) };
    };
    auto shown = [&]
    {
        juce::StringArray texts;
        for (auto* label : labels)
            texts.add (label->getText());
        return texts;
    };

    // Still, turned (each angle and value moves), still again: every step reaches
    // all six labels, including the return to values shown before.
    const double h = std::sqrt (0.5);
    const std::vector<Quaternion> samples { { 1.0, 0.0, 0.0, 0.0 }, { 0.8, 0.2, -0.3, 0.4 },
                                            { h, 0.0, 0.0, h }, { 1.0, 0.0, 0.0, 0.0 } };
    juce::StringArray previous;

    for (const auto& sample : samples)
    {
        engine.processSample (sample);
        ASSERT_TRUE (pumpUntil ([&] { return shown() == expected(); })) << shown().joinIntoString (" ");
        EXPECT_NE (shown(), previous);
        previous = shown();
    }
}

TEST_F (MainComponentTest, ATallerPanelMovesOnlyTheFooter)
{
    auto c = makeComponent();
    c->setSize (300, 700);
    EXPECT_EQ (Access::boundsInWindow (*c, Access::presetsCB (*c)), juce::Rectangle<int> (10, 590, 280, 25));
    EXPECT_EQ (Access::boundsInWindow (*c, Access::serialButton (*c)), juce::Rectangle<int> (10, 100, 135, 30));

    const auto image = c->createComponentSnapshot (c->getLocalBounds());
    const auto accent = juce::Colour (0xff6580c8);
    auto accentPixelsInRows = [&] (int top, int bottom)
    {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 10; x < 290; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                count += std::abs (p.getRed() - accent.getRed()) + std::abs (p.getGreen() - accent.getGreen())
                                 + std::abs (p.getBlue() - accent.getBlue())
                             < 40;
            }
        return count;
    };

    EXPECT_GT (accentPixelsInRows (670, 690), 20);
    EXPECT_EQ (accentPixelsInRows (620, 640), 0);
}
