#include "UiTestSupport.h"
#include "config/SettingsStore.h"

#include <EmbeddedResources.h>

using Access = MainComponentTestAccess;
using namespace UiTest;

/** Reaches the Options window's controls the way a person would see them. */
struct OptionsComponentTestAccess
{
    static juce::ComboBox& inputKeyChoice (OptionsComponent& o)  { return o.inputKeyChoice; }
    static juce::Label& inputKey (OptionsComponent& o)           { return o.inputKey; }
    static juce::Label& inputKeyStatus (OptionsComponent& o)     { return o.inputKeyStatus; }
    static juce::TextButton& resetYawOnly (OptionsComponent& o)  { return o.resetYawOnly; }
};

using Options = OptionsComponentTestAccess;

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
    bool engineReadsRoll (Bridge& bridge, double degrees, bool wLast)
    {
        return pumpUntil ([&]
        {
            sendRoll (degrees, wLast);
            return std::abs (bridge.getRoll() - degrees) < 1e-3;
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
    auto& bridge = Access::bridge (*c);
    const auto pose = Orientation::fromEulerAngles (40.0, 10.0, 5.0);

    bridge.processSample (pose);
    EXPECT_TRUE (c->keyPressed (juce::KeyPress ('r')));
    bridge.processSample (pose);
    EXPECT_NEAR (bridge.getYaw(), 0.0f, 1e-4f);
    EXPECT_NEAR (bridge.getPitch(), 0.0f, 1e-4f);
    EXPECT_NEAR (bridge.getRoll(), 0.0f, 1e-4f);

    // Yaw only, switched on in the Options window, with R in either case.
    c->showOptions();
    auto& options = Access::optionsWindow (*c)->getOptions();
    Options::resetYawOnly (options).triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return Options::resetYawOnly (options).getToggleState(); }));

    const auto other = Orientation::fromEulerAngles (-20.0, 15.0, -8.0);
    bridge.processSample (other);
    EXPECT_TRUE (c->keyPressed (juce::KeyPress ('R')));
    bridge.processSample (other);
    EXPECT_NEAR (bridge.getYaw(), 0.0f, 0.01f);
    EXPECT_NEAR (bridge.getPitch(), 15.0f, 0.01f);
    EXPECT_NEAR (bridge.getRoll(), -8.0f, 0.01f);

    // While the Reset button cannot be pressed, neither does R recentre.
    Access::resetButton (*c).setEnabled (false);
    bridge.processSample (pose);
    c->keyPressed (juce::KeyPress ('r'));
    bridge.processSample (pose);
    EXPECT_NEAR (bridge.getYaw(), 60.0f, 0.01f);
}

TEST_F (OptionsWindowTest, ChangesTakeTheOnePathToTheEngineAndTheFileAndSurviveARestart)
{
    Tracker tracker;
    ASSERT_TRUE (tracker.connected);

    {
        auto c = makeComponent();
        auto& bridge = Access::bridge (*c);
        c->buttonClicked (&Access::oscButton (*c));
        c->showOptions();
        auto& options = Access::optionsWindow (*c)->getOptions();
        auto& key = Options::inputKey (options);

        EXPECT_EQ (key.getText(), "qW, qX, qY, qZ");
        EXPECT_EQ (Options::inputKeyChoice (options).getText(), "IMU board, w x y z");
        EXPECT_FALSE (Options::resetYawOnly (options).getToggleState());
        ASSERT_TRUE (tracker.engineReadsRoll (bridge, 20.0, false));

        // A key that cannot be read says why in place, without a message box, and
        // the last valid key stays in force.
        key.setText ("qW, qX", juce::sendNotificationSync);
        pumpFor (100);
        EXPECT_TRUE (openMessageBoxes().empty());
        EXPECT_EQ (Options::inputKeyStatus (options).getText(),
                   "Not applied, the last valid key stays: it needs four fields separated by commas, not 2.");
        EXPECT_EQ (Options::inputKeyChoice (options).getSelectedId(), 0);
        EXPECT_TRUE (tracker.engineReadsRoll (bridge, -25.0, false));

        // Choosing by name writes the key; the engine reads w last from then on.
        Options::inputKeyChoice (options).setSelectedId (2, juce::sendNotificationSync);
        EXPECT_EQ (key.getText(), "qX, qY, qZ, qW");
        EXPECT_EQ (Options::inputKeyStatus (options).getText(),
                   "Numbers read in turn as x, y, z, w; three numbers are yaw, pitch, roll.");
        EXPECT_TRUE (tracker.engineReadsRoll (bridge, 35.0, true));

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
    c->buttonClicked (&Access::oscButton (*c));
    EXPECT_TRUE (tracker.engineReadsRoll (Access::bridge (*c), -30.0, true));

    c->showOptions();
    auto& options = Access::optionsWindow (*c)->getOptions();
    EXPECT_EQ (Options::inputKey (options).getText(), "qX, qY, qZ, qW");
    EXPECT_EQ (Options::inputKeyChoice (options).getText(), "w last, x y z w");
    EXPECT_TRUE (Options::resetYawOnly (options).getToggleState());
}

TEST (OptionsComponent, EveryOptionsWindowFieldHasOneControlOfItsKind)
{
    SMLookAndFeel lookAndFeel;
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
    SMLookAndFeel lookAndFeel;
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
    SMLookAndFeel lookAndFeel;
    OptionsComponent options (lookAndFeel, segoe(), segoe());
    const auto image = options.createComponentSnapshot (options.getLocalBounds());

    EXPECT_EQ (options.getWidth(), 300);
    EXPECT_EQ (image.getPixelAt (5, 5), darkColour);
    EXPECT_EQ (image.getPixelAt (250, 55), lightColour) << "the section bar";

    const auto keyField = Options::inputKey (options).getBounds();
    EXPECT_EQ (image.getPixelAt (keyField.getX() + 5, keyField.getCentreY()), lightColour);
    EXPECT_EQ (image.getPixelAt (5, options.getHeight() - 5), darkColour);
}
