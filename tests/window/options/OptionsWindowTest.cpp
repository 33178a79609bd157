#include "OptionsWindowFixture.h"
#include "support/FreeUdpPort.h"
#include "support/UiTestSupport.h"
#include "logic/config/SettingsStore.h"
#include "support/OscSink.h"

#include <EmbeddedResources.h>

using Access = MainComponentTestAccess;
using namespace UiTest;


// The Options window on the main window: opening and closing it, its shortcuts,
// and its edits on their way to the engine and the file. The Options page's
// controls alone are OptionsComponentTest's, the extra receivers OptionsReceiversTest's.

namespace
{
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

TEST_F (OptionsWindowTest, TheTrackerPortMovesTheInputAndAPortOutOfRangeIsKeptWithItsReason)
{
    // A port nothing holds now: the system's pick for a socket closed at once.
    const auto chosen = TestSupport::freeUdpPort();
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

TEST_F (OptionsWindowTest, TheSendersAndTheInterfaceApplyAtOnceAndABadEntryIsKeptOutWithItsReason)
{
    const auto chosen = TestSupport::freeUdpPort();
    ASSERT_GT (chosen, 0);
    const auto chosenText = juce::String (chosen);

    {
        auto c = makeComponent();
        auto& engine = Access::engine (*c);
        c->showOptions();
        auto& options = Access::optionsWindow (*c)->getOptions();
        auto& from = Options::trackerFrom (options);
        auto& listenOn = Options::trackerListenOn (options);
        EXPECT_EQ (from.getText(), "");
        EXPECT_EQ (from.getHint(), "any sender");
        EXPECT_EQ (listenOn.getText(), "all");

        Options::trackerPort (options).setText (chosenText, juce::sendNotificationSync);
        Access::click (Access::oscButton (*c));
        ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "listening on " + chosenText; }))
            << Access::shownInputStatus (*c).text;

        // Only 127.0.0.2 is taken: this machine's tracker, sending from 127.0.0.1, is
        // counted as from elsewhere and moves nothing.
        from.setText ("127.0.0.2", juce::sendNotificationSync);
        EXPECT_EQ (Access::config (*c).trackerFrom, "127.0.0.2");
        juce::OSCSender tracker;
        ASSERT_TRUE (tracker.connect ("127.0.0.1", chosen));
        ASSERT_TRUE (pumpUntil ([&]
        {
            tracker.send ("/bridge/quat", 0.9961947f, 0.0f, 0.0871557f, 0.0f);
            return Access::shownInputStatus (*c).text.startsWith ("from elsewhere: ");
        })) << Access::shownInputStatus (*c).text;
        EXPECT_NEAR (engine.getRoll(), 0.0, 1e-6);

        // A list that cannot be read: the field and the state keep the list in force,
        // and the input bar says why.
        const struct { const char* typed; const char* reason; } refused[] = {
            { "127.0.0.1/33", "Accept from kept: 127.0.0.1/33: a prefix of 0 to 32 bits" },
            { "127.0.0.1, phone!", "Accept from kept: phone!: not an address, a network or a host name" },
            { "127.0.0.1 127.0.0.2", "Accept from kept: 127.0.0.1 127.0.0.2: separate the entries with commas" },
        };

        for (const auto& r : refused)
        {
            SCOPED_TRACE (r.typed);
            from.setText (r.typed, juce::sendNotificationSync);
            EXPECT_EQ (from.getText(), "127.0.0.2");
            EXPECT_EQ (Access::config (*c).trackerFrom, "127.0.0.2");
            EXPECT_EQ (Access::shownInputStatus (*c).text, r.reason);
            EXPECT_EQ (Access::shownInputStatus (*c).tone, StatusText::Tone::attention);
        }

        // The tracker's own address: it moves the head.
        from.setText ("127.0.0.0/8, ::1", juce::sendNotificationSync);
        ASSERT_TRUE (pumpUntil ([&]
        {
            tracker.send ("/bridge/quat", 0.9961947f, 0.0f, 0.0871557f, 0.0f);
            return std::abs (engine.getRoll() - 10.0) < 1e-3;
        })) << engine.getRoll();

        // Loopback alone: bound again there at once, and said.
        listenOn.setSelectedId ((int) TrackerListenOn::loopback, juce::sendNotificationSync);
        EXPECT_EQ (Access::config (*c).trackerListenOn, TrackerListenOn::loopback);
        ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "listening on 127.0.0.1:" + chosenText; }))
            << Access::shownInputStatus (*c).text;
    }

    // Kept in the settings file, and in force at the next start.
    const auto stored = readSettingsFile (settingsFile());
    EXPECT_EQ (valueOf (stored, "trackerFrom"), "127.0.0.0/8, ::1");
    EXPECT_EQ (valueOf (stored, "trackerListenOn"), "2");
    auto c = makeComponent();
    ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "listening on 127.0.0.1:" + chosenText; }))
        << Access::shownInputStatus (*c).text;
}

TEST_F (OptionsWindowTest, TheTrackersOwnFormIsReadAtOnceAndAFieldThatDoesNotReadIsKeptWithItsReason)
{
    const auto chosen = TestSupport::freeUdpPort();
    ASSERT_GT (chosen, 0);
    const auto chosenText = juce::String (chosen);

    {
        auto c = makeComponent();
        auto& engine = Access::engine (*c);
        c->showOptions();
        auto& options = Access::optionsWindow (*c)->getOptions();
        auto& address = Options::customTrackerAddress (options);
        auto& arguments = Options::customTrackerArguments (options);
        auto& worldAxes = Options::customTrackerWorldAxes (options);
        EXPECT_EQ (address.getText(), "");
        EXPECT_EQ (address.getHint(), "none");
        EXPECT_EQ (arguments.getHint(), "x, y, z, w");
        EXPECT_EQ (Options::customTrackerUnit (options).getText(), "degrees");

        Options::trackerPort (options).setText (chosenText, juce::sendNotificationSync);
        Access::click (Access::oscButton (*c));
        ASSERT_TRUE (pumpUntil ([&] { return Access::shownInputStatus (*c).text == "listening on " + chosenText; }))
            << Access::shownInputStatus (*c).text;

        // A roll of 10 degrees sent as z, w, y, x at an address of the user's own.
        address.setText ("/my/head", juce::sendNotificationSync);
        arguments.setText ("z, w, y, x", juce::sendNotificationSync);
        EXPECT_EQ (Access::config (*c).customTrackerAddress, "/my/head");
        juce::OSCSender tracker;
        ASSERT_TRUE (tracker.connect ("127.0.0.1", chosen));
        ASSERT_TRUE (pumpUntil ([&]
        {
            tracker.send ("/my/head", 0.0f, 0.9961947f, 0.0871557f, 0.0f);
            return std::abs (engine.getRoll() - 10.0) < 1e-3 && Access::shownInputStatus (*c).text.startsWith ("custom, ");
        })) << engine.getRoll() << " " << Access::shownInputStatus (*c).text;

        // A field that does not read: the field and the state keep the value in
        // force, and the input bar says why.
        const struct { FieldWithHint& field; const char* typed; const char* kept; const char* reason; } refused[] = {
            { address, "my/head", "/my/head", "Own form's address kept: address \"my/head\" does not begin with \"/\"" },
            { arguments, "yaw, yaw, roll", "z, w, y, x", "Arguments, in order kept: angles \"yaw, yaw, roll\" name yaw twice" },
            { worldAxes, "y, x, z", "", "World axes kept: \"y, x, z\" is a mirror, not a turn (change the sign of one axis)" },
        };

        for (const auto& r : refused)
        {
            SCOPED_TRACE (r.typed);
            r.field.setText (r.typed, juce::sendNotificationSync);
            EXPECT_EQ (r.field.getText(), r.kept);
            EXPECT_EQ (Access::shownInputStatus (*c).text, r.reason);
            EXPECT_EQ (Access::shownInputStatus (*c).tone, StatusText::Tone::attention);
        }

        EXPECT_EQ (Access::config (*c).customTrackerAddress, "/my/head");
        EXPECT_EQ (Access::config (*c).customTrackerArguments, "z, w, y, x");
        EXPECT_EQ (Access::config (*c).customTrackerWorldAxes, "");
    }

    // Kept in the settings file.
    const auto stored = readSettingsFile (settingsFile());
    EXPECT_EQ (valueOf (stored, "customTrackerAddress"), "/my/head");
    EXPECT_EQ (valueOf (stored, "customTrackerArguments"), "z, w, y, x");
}
