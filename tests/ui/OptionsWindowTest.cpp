#include "OptionsTestAccess.h"
#include "UiTestSupport.h"
#include "logic/config/SettingsStore.h"
#include "support/OscSink.h"

#include <EmbeddedResources.h>

using Access = MainComponentTestAccess;
using namespace UiTest;


namespace
{
const juce::Colour darkColour { 0xff1d1d1d }, lightColour { 0xffd1dbf4 };

/** The Options window a main component shows, or nullptr while none shows. */
OptionsWindow* shownOptions (MainComponent& c)
{
    auto* window = Access::optionsWindow (c);
    return window != nullptr && window->isVisible() ? window : nullptr;
}

/** A tracker on the OSC input: sends the pose rolled by degrees, w first or w last. */
class Tracker
{
public:
    Tracker()   { connected = sender.connect ("127.0.0.1", 8888); }

    void sendRoll (double degrees, bool wLast)
    {
        const auto w = (float) std::cos (juce::degreesToRadians (degrees) * 0.5);
        const auto y = (float) std::sin (juce::degreesToRadians (degrees) * 0.5);

        if (wLast)
            sender.send ("/bridge/quat", 0.0f, y, 0.0f, w);
        else
            sender.send ("/bridge/quat", w, 0.0f, y, 0.0f);
    }

    /** Sends until the engine reads the roll: the input may still be starting. */
    bool engineReadsRoll (TrackingEngine& engine, double degrees, bool wLast)
    {
        return pumpUntil ([&]
        {
            sendRoll (degrees, wLast);
            return std::abs (engine.getRoll() - degrees) < 1e-3;
        });
    }

    bool connected = false;

private:
    juce::OSCSender sender;
};

class OptionsWindowTest : public ::testing::Test
{
protected:
    void TearDown() override { closeMessageBoxes(); }

    std::unique_ptr<MainComponent> makeComponent()
    {
        return std::make_unique<MainComponent> (settings.folder, presets.folder);
    }

    juce::File settingsFile() const { return settings.folder.getChildFile (SettingsStore::fileName); }

    TempFolder settings, presets;
};

juce::Font segoe()
{
    return juce::Font (juce::Typeface::createSystemTypefaceFor (EmbeddedResources::segoeui_ttf,
                                                                (size_t) EmbeddedResources::segoeui_ttfSize));
}
} // namespace

TEST_F (OptionsWindowTest, OpensFromTheHeaderButtonAndWithCtrlCommaAndEscapeHidesIt)
{
    auto c = makeComponent();
    EXPECT_EQ (shownOptions (*c), nullptr);

    Access::optionsButton (*c).triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return shownOptions (*c) != nullptr; }));

    auto* window = shownOptions (*c);
    EXPECT_EQ (window->getName(), "Vantorel Options");
    EXPECT_EQ (window->getContentComponent(), &window->getOptions());

    EXPECT_TRUE (window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (shownOptions (*c), nullptr);

    // Ctrl+comma brings the same window back; a plain comma does nothing.
    EXPECT_FALSE (c->keyPressed (juce::KeyPress (',')));
    EXPECT_EQ (shownOptions (*c), nullptr);
    EXPECT_TRUE (c->keyPressed (juce::KeyPress (',', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (shownOptions (*c), window);

    window->closeButtonPressed();
    EXPECT_EQ (shownOptions (*c), nullptr);
}

TEST_F (OptionsWindowTest, TheShortcutsWorkWhereverTheFocusIsInTheWindow)
{
    // On the desktop, so that keys go the way a person's do: from the focused
    // control up through the panel that holds it to the window.
    auto c = makeComponent();
    c->addToDesktop (0);
    c->setVisible (true);
    auto& engine = Access::engine (*c);

    struct Case
    {
        juce::Component* control;
        double yaw;   // a pose unlike the one before, so that only a Reset zeroes it
    };

    for (const auto& [control, yaw] : { Case { &Access::oscButton (*c), 40.0 },
                                        Case { &Access::resetButton (*c), -30.0 },
                                        Case { &Access::rollOscMin (*c), 70.0 },
                                        Case { &Access::presetsCB (*c), 10.0 } })
    {
        SCOPED_TRACE (juce::String ("the control focused before the pose at yaw ") + juce::String (yaw));
        control->grabKeyboardFocus();
        ASSERT_TRUE (control->hasKeyboardFocus (false));

        const auto pose = Orientation::fromEulerAngles (yaw, 10.0, 5.0);
        engine.processSample (pose);
        EXPECT_TRUE (c->getPeer()->handleKeyPress (juce::KeyPress ('r')));
        engine.processSample (pose);
        EXPECT_NEAR (engine.getYaw(), 0.0f, 1e-4f);
    }

    Access::ipAddress (*c).grabKeyboardFocus();
    EXPECT_TRUE (c->getPeer()->handleKeyPress (juce::KeyPress (',', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_NE (shownOptions (*c), nullptr);
}

TEST_F (OptionsWindowTest, TheHeaderButtonCoversNothingTheHeaderPaints)
{
    auto c = makeComponent();
    auto& button = Access::optionsButton (*c);
    const auto bounds = button.getBounds();

    EXPECT_LT (bounds.getBottom(), 40) << "above the first section bar";
    EXPECT_GE (bounds.getX(), 100) << "right of the brand word's area";
    EXPECT_LE (bounds.getRight(), 200) << "left of where the title's text begins";

    // With the button hidden, everything under it and around it is background.
    button.setVisible (false);
    const auto image = c->createComponentSnapshot (c->getLocalBounds());
    const auto around = bounds.expanded (3);
    int painted = 0;

    for (int y = around.getY(); y < around.getBottom(); ++y)
        for (int x = around.getX(); x < around.getRight(); ++x)
            painted += image.getPixelAt (x, y) != darkColour;

    EXPECT_EQ (painted, 0);
}

TEST_F (OptionsWindowTest, RKeyActsAsTheResetButtonAndYawOnlyKeepsPitchAndRoll)
{
    auto c = makeComponent();
    auto& engine = Access::engine (*c);
    const auto pose = Orientation::fromEulerAngles (40.0, 10.0, 5.0);

    engine.processSample (pose);
    EXPECT_TRUE (c->keyPressed (juce::KeyPress ('r')));
    engine.processSample (pose);
    EXPECT_NEAR (engine.getYaw(), 0.0f, 1e-4f);
    EXPECT_NEAR (engine.getPitch(), 0.0f, 1e-4f);
    EXPECT_NEAR (engine.getRoll(), 0.0f, 1e-4f);

    // Yaw only, switched on in the Options window, with R in either case.
    c->showOptions();
    auto& options = Access::optionsWindow (*c)->getOptions();
    Options::resetYawOnly (options).triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return Options::resetYawOnly (options).getToggleState(); }));

    const auto other = Orientation::fromEulerAngles (-20.0, 15.0, -8.0);
    engine.processSample (other);
    EXPECT_TRUE (c->keyPressed (juce::KeyPress ('R')));
    engine.processSample (other);
    EXPECT_NEAR (engine.getYaw(), 0.0f, 0.01f);
    EXPECT_NEAR (engine.getPitch(), 15.0f, 0.01f);
    EXPECT_NEAR (engine.getRoll(), -8.0f, 0.01f);

    // While the Reset button cannot be pressed, neither does R recentre.
    Access::resetButton (*c).setEnabled (false);
    engine.processSample (pose);
    c->keyPressed (juce::KeyPress ('r'));
    engine.processSample (pose);
    EXPECT_NEAR (engine.getYaw(), 60.0f, 0.01f);
}

TEST_F (OptionsWindowTest, ChangesTakeTheOnePathToTheEngineAndTheFileAndSurviveARestart)
{
    Tracker tracker;
    ASSERT_TRUE (tracker.connected);

    {
        auto c = makeComponent();
        auto& engine = Access::engine (*c);
        Access::click (Access::oscButton (*c));
        c->showOptions();
        auto& options = Access::optionsWindow (*c)->getOptions();
        auto& key = Options::inputKey (options);

        EXPECT_EQ (key.getText(), "qW, qX, qY, qZ");
        EXPECT_EQ (Options::inputKeyChoice (options).getText(), "IMU board, w x y z");
        EXPECT_FALSE (Options::resetYawOnly (options).getToggleState());
        ASSERT_TRUE (tracker.engineReadsRoll (engine, 20.0, false));

        // A key that cannot be read says why in place, without a message box, and
        // the last valid key stays in force.
        key.setText ("qW, qX", juce::sendNotificationSync);
        pumpFor (100);
        EXPECT_TRUE (openMessageBoxes().empty());
        EXPECT_EQ (Options::inputKeyStatus (options).getText(),
                   "Not applied, the last valid key stays: it needs four fields separated by commas, not 2.");
        EXPECT_EQ (Options::inputKeyChoice (options).getSelectedId(), 0);
        EXPECT_TRUE (tracker.engineReadsRoll (engine, -25.0, false));

        // Choosing by name writes the key; the engine reads w last from then on.
        Options::inputKeyChoice (options).setSelectedId (2, juce::sendNotificationSync);
        EXPECT_EQ (key.getText(), "qX, qY, qZ, qW");
        EXPECT_EQ (Options::inputKeyStatus (options).getText(),
                   "Numbers read in turn as x, y, z, w; three numbers are yaw, pitch, roll.");
        EXPECT_TRUE (tracker.engineReadsRoll (engine, 35.0, true));

        Options::resetYawOnly (options).triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return Options::resetYawOnly (options).getToggleState(); }));

        // Saved like any other change: after the delayed write.
        ASSERT_TRUE (pumpUntil ([&]
        {
            const auto stored = readSettingsFile (settingsFile());
            return valueOf (stored, "inputKey") == "qX, qY, qZ, qW" && valueOf (stored, "resetYawOnly") == "1";
        }));
    }

    // A restart shows and applies them before the window is ever opened.
    auto c = makeComponent();
    Access::click (Access::oscButton (*c));
    EXPECT_TRUE (tracker.engineReadsRoll (Access::engine (*c), -30.0, true));

    c->showOptions();
    auto& options = Access::optionsWindow (*c)->getOptions();
    EXPECT_EQ (Options::inputKey (options).getText(), "qX, qY, qZ, qW");
    EXPECT_EQ (Options::inputKeyChoice (options).getText(), "w last, x y z w");
    EXPECT_TRUE (Options::resetYawOnly (options).getToggleState());
}

TEST (OptionsComponent, EveryOptionsWindowFieldHasOneControlOfItsKind)
{
    VantorelLookAndFeel lookAndFeel;
    OptionsComponent options (lookAndFeel, segoe(), segoe());

    for (auto* field : ConfigFields::all)
    {
        SCOPED_TRACE (field->key);
        std::vector<juce::Component*> named;

        for (auto* child : options.getChildren())
            if (child->getName() == field->key)
                named.push_back (child);

        if (field->place != FieldPlace::optionsWindow)
        {
            EXPECT_TRUE (named.empty());
            EXPECT_EQ (options.find (*field), nullptr);
            continue;
        }

        ASSERT_EQ (named.size(), 1u);
        EXPECT_EQ (options.find (*field), named.front());

        switch (field->kind)
        {
            case FieldKind::flag:    EXPECT_NE (dynamic_cast<juce::Button*> (named.front()), nullptr); break;
            case FieldKind::itemId:  EXPECT_NE (dynamic_cast<juce::ComboBox*> (named.front()), nullptr); break;
            case FieldKind::receiverList:  EXPECT_NE (dynamic_cast<ReceiverRows*> (named.front()), nullptr); break;
            default:                 EXPECT_NE (dynamic_cast<juce::Label*> (named.front()), nullptr); break;
        }
    }
}

TEST (OptionsComponent, TheChoiceFollowsTheKeyAndOnlyUserEditsReport)
{
    VantorelLookAndFeel lookAndFeel;
    OptionsComponent options (lookAndFeel, segoe(), segoe());
    int changes = 0;
    options.onChange = [&changes] { ++changes; };

    struct Case
    {
        const char* key;
        int choice;
        const char* status;
    };

    const Case cases[] = {
        { "qX,qY,qZ,qW", 2, "Numbers read in turn as x, y, z, w; three numbers are yaw, pitch, roll." },
        { "qW, qX, -qZ, qY", 3, "Numbers read in turn as w, x, -z, y; three numbers are yaw, pitch, roll." },
        { "-qW, qX, qY, qZ", 0, "Numbers read in turn as -w, x, y, z; three numbers are yaw, pitch, roll." },
        { "qW, qX, qY, qW", 0, "Not applied, the last valid key stays: qW is named twice: each of qW, qX, qY, qZ once." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        ConfigValues values;
        values.inputKey = c.key;
        options.write (values);

        EXPECT_EQ (Options::inputKey (options).getText(), c.key);
        EXPECT_EQ (Options::inputKeyChoice (options).getSelectedId(), c.choice);
        EXPECT_EQ (Options::inputKeyStatus (options).getText(), c.status);

        ConfigValues read;
        options.read (read);
        EXPECT_EQ (read.inputKey, c.key);
    }

    EXPECT_EQ (changes, 0);
    EXPECT_EQ (Options::inputKeyChoice (options).getTextWhenNothingSelected(), "own key, typed below");

    Options::inputKeyChoice (options).setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (Options::inputKey (options).getText(), InputKeys::opentrackOsc);

    Options::inputKey (options).setText ("qZ, qY, qX, qW", juce::sendNotificationSync);
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (Options::inputKeyChoice (options).getSelectedId(), 0);
}

TEST (OptionsComponent, DrawsInTheMainWindowsColours)
{
    VantorelLookAndFeel lookAndFeel;
    OptionsComponent options (lookAndFeel, segoe(), segoe());
    const auto image = options.createComponentSnapshot (options.getLocalBounds());

    EXPECT_EQ (options.getWidth(), 300);
    EXPECT_EQ (image.getPixelAt (5, 5), darkColour);
    EXPECT_EQ (image.getPixelAt (250, 55), lightColour) << "the section bar";

    const auto keyField = Options::inputKey (options).getBounds();
    EXPECT_EQ (image.getPixelAt (keyField.getX() + 5, keyField.getCentreY()), lightColour);
    EXPECT_EQ (image.getPixelAt (5, options.getHeight() - 5), darkColour);
}

TEST (OptionsComponent, ReceiverRowsShowTheValueAndOnlyTheUsersEditsRewriteIt)
{
    VantorelLookAndFeel lookAndFeel;
    OptionsComponent options (lookAndFeel, segoe(), segoe());
    auto& rows = Options::receivers (options);
    int changes = 0;
    options.onChange = [&changes] { ++changes; };
    options.setPresets ({ { 1, "IEM SceneRotator" }, { 2, "SPARTA rotator" } });

    // As a person might have written it: an unknown attribute, a preset that is gone
    // from presets.xml, and one row more than there is room for.
    const juce::String stored = R"(<RECEIVERS><RECEIVER enabled="1" preset="2" host="127.0.0.1" port="9001" note="DAW"/>)"
                                R"(<RECEIVER enabled="1" preset="7" host="studio.local" port="9002"/>)"
                                R"(<RECEIVER/><RECEIVER/><RECEIVER port="9005"/></RECEIVERS>)";
    ConfigValues values;
    values.receivers = stored;
    options.write (values);

    EXPECT_TRUE (Rows::enabled (rows, 0).getToggleState());
    EXPECT_EQ (Rows::preset (rows, 0).getText(), "SPARTA rotator");
    EXPECT_EQ (Rows::host (rows, 0).getText(), "127.0.0.1");
    EXPECT_EQ (Rows::port (rows, 0).getText(), "9001");
    EXPECT_EQ (Rows::preset (rows, 1).getSelectedId(), 0);
    EXPECT_EQ (Rows::preset (rows, 1).getTextWhenNothingSelected(), "preset 7 (missing)");
    EXPECT_FALSE (Rows::enabled (rows, 2).getToggleState());
    EXPECT_EQ (Rows::preset (rows, 2).getText(), ReceiverRows::asMainWindowText);
    EXPECT_EQ (Rows::note (rows).getText(), "Left out of the settings: receiver 5: only 4 are kept.");

    // Shown, not rewritten: the value reads back as it was, and nothing reported.
    ConfigValues read;
    options.read (read);
    EXPECT_EQ (read.receivers, stored);
    EXPECT_EQ (changes, 0);

    // The user's edits write the rows as they stand; the missing preset keeps its number.
    Rows::enabled (rows, 2).setToggleState (true, juce::sendNotificationSync);
    Rows::host (rows, 2).setText ("10.0.0.3", juce::sendNotificationSync);
    Rows::preset (rows, 0).setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (changes, 3);

    options.read (read);
    const auto list = Receivers::read (read.receivers);
    ASSERT_EQ (list.rows.size(), 3u);
    EXPECT_TRUE (list.leftOut.isEmpty());
    EXPECT_EQ (list.rows[0].preset, 1);
    EXPECT_EQ (list.rows[0].port, "9001");
    EXPECT_EQ (list.rows[1].preset, 7);
    EXPECT_TRUE (list.rows[2].enabled);
    EXPECT_EQ (list.rows[2].preset, Receivers::asMainWindow);
    EXPECT_EQ (list.rows[2].host, "10.0.0.3");
    EXPECT_FALSE (Rows::note (rows).getText().contains ("Left out"));

    // A port is typed as digits only.
    auto& port = Rows::port (rows, 3);
    port.showEditor();
    ASSERT_NE (port.getCurrentTextEditor(), nullptr);
    port.getCurrentTextEditor()->insertTextAtCaret ("9a0b01x");
    port.hideEditor (false);
    EXPECT_EQ (port.getText(), "9001");
    options.read (read);
    EXPECT_EQ (Receivers::read (read.receivers).rows.at (3).port, "9001");

    // The states are shown as they are given.
    options.showReceiverStates ({ { "sending", StatusText::Tone::fine }, { "preset 7 missing", StatusText::Tone::attention } });
    EXPECT_EQ (Rows::state (rows, 0).getText(), "sending");
    EXPECT_EQ (Rows::state (rows, 1).getText(), "preset 7 missing");
    EXPECT_NE (Rows::state (rows, 0).findColour (juce::Label::textColourId),
               Rows::state (rows, 1).findColour (juce::Label::textColourId));
    EXPECT_EQ (Rows::state (rows, 2).getText(), "");

    // A bad row reads as off; the program's own showing leaves the value alone.
    values.receivers = R"(<RECEIVERS><RECEIVER enabled="1" preset="x" host="h" port="1"/></RECEIVERS>)";
    options.write (values);
    EXPECT_FALSE (Rows::enabled (rows, 0).getToggleState());
    EXPECT_EQ (Rows::host (rows, 1).getText(), "");
    options.read (read);
    EXPECT_EQ (read.receivers, values.receivers);
}

TEST (OptionsComponent, ReceiverRowsFitTheWindowAndItsColours)
{
    VantorelLookAndFeel lookAndFeel;
    OptionsComponent options (lookAndFeel, segoe(), segoe());
    auto& rows = Options::receivers (options);
    options.setPresets ({ { 1, "IEM SceneRotator (quaternion)" } });
    ConfigValues values;
    values.receivers = Receivers::write ({ { true, 1, "192.168.100.200", "65535", {} } });
    options.write (values);

    // Every row's controls lie inside the window, side by side, none over another.
    std::vector<juce::Rectangle<int>> placed;

    for (int row = 0; row < Receivers::maxRows; ++row)
    {
        for (juce::Component* control : { (juce::Component*) &Rows::enabled (rows, row), (juce::Component*) &Rows::preset (rows, row),
                                          (juce::Component*) &Rows::host (rows, row), (juce::Component*) &Rows::port (rows, row),
                                          (juce::Component*) &Rows::state (rows, row) })
        {
            const auto bounds = options.getLocalArea (control, control->getLocalBounds());
            EXPECT_TRUE (options.getLocalBounds().reduced (5).contains (bounds)) << control->getName() << " " << bounds.toString();

            for (const auto& other : placed)
                EXPECT_FALSE (bounds.intersects (other)) << bounds.toString() << " over " << other.toString();

            placed.push_back (bounds);
        }
    }

    const auto image = options.createComponentSnapshot (options.getLocalBounds());
    const auto host = options.getLocalArea (&Rows::host (rows, 0), Rows::host (rows, 0).getLocalBounds());
    EXPECT_EQ (image.getPixelAt (host.getX() + 3, host.getCentreY()), lightColour);
    EXPECT_EQ (image.getPixelAt (5, options.getHeight() - 5), darkColour);
    EXPECT_LE (options.getHeight(), 720) << "fits a small screen";
}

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

TEST (OptionsComponent, ControlsShowTheStateAndAUserEditIsInItBeforeItIsReported)
{
    // The values are the truth: two windows' controls attached to one state show a
    // change made anywhere, and an edit is in the state before the control reports it.
    VantorelLookAndFeel lookAndFeel;
    ConfigState state;
    OptionsComponent first (state, lookAndFeel, segoe(), segoe());
    OptionsComponent second (state, lookAndFeel, segoe(), segoe());

    state.setField (ConfigFields::smoothing, SmoothingStrength::custom);
    state.setField (ConfigFields::driftWindow, juce::String ("20"));

    for (auto* options : { &first, &second })
    {
        EXPECT_EQ (Options::smoothing (*options).getText(), "custom");
        EXPECT_TRUE (Options::smoothingMinCutoff (*options).isEnabled());   // the page follows too
        EXPECT_EQ (Options::driftWindow (*options).getText(), "20");
    }

    std::optional<SmoothingStrength> seen;
    first.onChange = [&] { seen = state.get().smoothing; };
    Options::smoothing (first).setSelectedId ((int) SmoothingStrength::strong, juce::sendNotificationSync);

    EXPECT_EQ (seen, SmoothingStrength::strong);
    EXPECT_EQ (Options::smoothing (second).getText(), "strong");
    EXPECT_FALSE (Options::smoothingMinCutoff (second).isEnabled());

    // A box shows only its items: a number it does not have selects nothing, and the
    // field holds what the box shows.
    state.setField (ConfigFields::smoothing, (SmoothingStrength) 9);
    EXPECT_EQ (Options::smoothing (first).getSelectedId(), 0);
    EXPECT_EQ ((int) state.get().smoothing, 0);
}

TEST_F (OptionsWindowTest, TheTrackerPortMovesTheInputAndAPortOutOfRangeIsKeptWithItsReason)
{
    // A port nothing holds now: the system's pick for a socket closed at once.
    const auto chosen = [] { juce::DatagramSocket probe (false); return probe.bindToPort (0) ? probe.getBoundPort() : -1; }();
    ASSERT_GT (chosen, 0);
    const auto chosenText = juce::String (chosen);

    {
        auto c = makeComponent();
        auto& engine = Access::engine (*c);
        Access::click (Access::oscButton (*c));
        ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "listening on 8888"; }))
            << Access::shownInputStatus (*c).text;

        c->showOptions();
        auto& options = Access::optionsWindow (*c)->getOptions();
        auto& port = Options::trackerPort (options);
        EXPECT_EQ (port.getText(), "");
        EXPECT_EQ (port.getHint(), "8888");

        // Typed while listening: the input moves there and 8888 is let go.
        port.setText (chosenText, juce::sendNotificationSync);
        ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "listening on " + chosenText; }))
            << Access::shownInputStatus (*c).text;
        juce::DatagramSocket on8888 (false);
        EXPECT_TRUE (on8888.bindToPort (8888)) << "8888 was not let go";

        juce::OSCSender tracker;
        ASSERT_TRUE (tracker.connect ("127.0.0.1", chosen));
        ASSERT_TRUE (pumpUntil ([&]
        {
            tracker.send ("/bridge/quat", 0.9961947f, 0.0f, 0.0871557f, 0.0f);
            return std::abs (engine.getRoll() - 10.0) < 1e-3;
        })) << engine.getRoll();

        // Out of range: the field keeps the port in force, and the input bar says why.
        for (const auto* bad : { "0", "65536", "99999999", "80.5", "." })
        {
            SCOPED_TRACE (bad);
            port.setText (bad, juce::sendNotificationSync);
            EXPECT_EQ (port.getText(), chosenText);
            EXPECT_EQ (Access::config (*c).trackerPort, chosenText);
            EXPECT_EQ (Access::shownInputStatus (*c).text, "UDP port kept: 1 to 65535");
            EXPECT_EQ (Access::shownInputStatus (*c).tone, StatusText::Tone::attention);
            EXPECT_EQ (engine.getStatus().oscPort, chosen);
        }

        // Emptied, it is 8888 again.
        port.setText ("", juce::sendNotificationSync);
        ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "port 8888 in use"; }))
            << Access::shownInputStatus (*c).text;
        port.setText (chosenText, juce::sendNotificationSync);
        ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "listening on " + chosenText; }))
            << Access::shownInputStatus (*c).text;
    }

    // Kept in the settings file, and listened on at the next start.
    EXPECT_EQ (valueOf (readSettingsFile (settingsFile()), "trackerPort"), chosenText);
    auto c = makeComponent();
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "listening on " + chosenText; }))
        << Access::shownInputStatus (*c).text;
}
