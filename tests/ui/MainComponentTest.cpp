#include "UiTestSupport.h"
#include "engine/OscTestPeer.h"
#include "logic/config/DisplayText.h"
#include "logic/config/EngineSettings.h"
#include "logic/config/PresetsFile.h"
#include "logic/config/SettingsStore.h"

#include <X11/Xlib.h>

using Access = MainComponentTestAccess;
using namespace UiTest;

namespace
{
// Without a window manager some window-type atoms do not exist; the program
// (a standalone app) has JUCE ignore such errors, a test binary must do it
// itself or Xlib's default handler exits.
struct IgnoreXErrors : ::testing::Environment
{
    void SetUp() override
    {
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }
};

[[maybe_unused]] const auto* const ignoreXErrors = ::testing::AddGlobalTestEnvironment (std::make_unique<IgnoreXErrors>().release());

const juce::StringArray keysInWriteOrder {
    "portListCB",    "quatsOscActive", "quatsOscAddress", "quatsKey",       "rollOscActive",  "pitchOscActive",
    "yawOscActive",  "rpyOscActive",   "rollOscAddress",  "pitchOscAddress", "yawOscAddress", "rpyOscAddress",
    "rollOscMin",    "pitchOscMin",    "yawOscMin",       "rollOscMax",     "pitchOscMax",    "yawOscMax",
    "yprOrderCB",    "ipAddress",      "portNumber",      "inputKey",       "resetYawOnly",   "inputSource",
    "serialPortName", "receivers",    "mountingRotation", "smoothing",    "smoothingMinCutoff", "smoothingBeta",
    "driftPull",     "driftWindow",    "driftTimeConstant", "sendRateLimit", "trackerPort", "loadSettingsFile"
};

const char* const badKey = "qW, qX, qY";

/** Three presets, listed out of ID order; preset 2 leaves the key alone. */
const char* const presetsText = R"(<?xml version="1.0"?>
<presets>
  <preset ID="2" name="Angles only" rollOscActive="1" pitchOscActive="1" yawOscActive="1"
          rollOscAddress="/r" pitchOscAddress="/p" yawOscAddress="/y" rollOscMin="0" rollOscMax="1"
          yprOrderCB="4" portNumber="7000"/>
  <preset ID="1" name="First" quatsOscActive="1" quatsOscAddress="/first/q" quatsKey="qW, -qX, -qY, -qZ"
          rpyOscActive="1" rpyOscAddress="/first/ypr" yprOrderCB="2" portNumber="9000"/>
  <preset ID="3" name="Third" rpyOscActive="yes" rpyOscAddress="" portNumber="9003"/>
</presets>
)";

class MainComponentTest : public ::testing::Test
{
protected:
    void TearDown() override { closeMessageBoxes(); }

    std::unique_ptr<MainComponent> makeComponent()
    {
        return std::make_unique<MainComponent> (settings.folder, presets.folder, program.folder);
    }

    juce::File settingsFile() const { return settings.folder.getChildFile ("VantorelSettings.conf"); }

    void writePresets() const { presets.folder.getChildFile ("presets.xml").replaceWithText (presetsText); }

    /** Counts the configuration runs a hook causes. */
    int runsCausedBy (MainComponent& c, const std::function<void()>& hook)
    {
        closeMessageBoxes();
        const auto before = Access::configurationRuns (c);
        hook();
        pumpFor (100);
        closeMessageBoxes();
        return Access::configurationRuns (c) - before;
    }

    TempFolder settings, presets, program;
};
} // namespace

TEST_F (MainComponentTest, FirstStartWithoutPresetsShowsDefaultsAndWritesThemAtExit)
{
    {
        auto c = makeComponent();

        EXPECT_EQ (c->getWidth(), 300);
        EXPECT_EQ (c->getHeight(), 650);

        EXPECT_TRUE (Access::serialButton (*c).getToggleState());
        EXPECT_FALSE (Access::oscButton (*c).getToggleState());
        for (auto* control : std::initializer_list<juce::Component*> { &Access::refreshButton (*c), &Access::connectButton (*c),
                                                                       &Access::portChoice (*c), &Access::resetButton (*c) })
        {
            EXPECT_TRUE (control->isVisible());
            EXPECT_TRUE (control->isEnabled());
        }
        EXPECT_EQ (Access::connectButton (*c).getButtonText(), "Connect");
        EXPECT_FALSE (Access::connectButton (*c).getToggleState());

        EXPECT_EQ (Access::portChoice (*c).getSelectedId(), 0);
        EXPECT_EQ (Access::portChoice (*c).getTextWhenNothingSelected(), "select device");
        EXPECT_EQ (Access::combinedOrder (*c).getText(), "Roll, Pitch, Yaw");
        EXPECT_EQ (Access::presetsCB (*c).getNumItems(), 0);
        EXPECT_EQ (Access::presetsCB (*c).getTextWhenNothingSelected(), "presets.xml file is missing");

        for (auto* toggle : Access::outputToggles (*c))
            EXPECT_FALSE (toggle->getToggleState()) << toggle->getButtonText();

        EXPECT_EQ (Access::ipAddress (*c).getText(), "127.0.0.1");
        EXPECT_EQ (Access::quatsOscAddress (*c).getText(), "/quaternions");
        EXPECT_EQ (Access::rollOscAddress (*c).getText(), "/roll");
        EXPECT_EQ (Access::pitchOscAddress (*c).getText(), "/pitch");
        EXPECT_EQ (Access::yawOscAddress (*c).getText(), "/yaw");
        EXPECT_EQ (Access::combinedOscAddress (*c).getText(), "/rpy");
        EXPECT_EQ (Access::quatsKey (*c).getText(), "qW, qX, -qY, qZ");
        EXPECT_EQ (Access::quatsKeyOrder (*c), juce::Array<int> ({ 0, 1, 2, 3 }));
        EXPECT_EQ (Access::quatsKeySigns (*c), juce::Array<int> ({ 1, 1, -1, 1 }));
        EXPECT_TRUE (openMessageBoxes().empty());

        // The display is filled by the first tick, not by construction.
        EXPECT_TRUE (Access::rollLabel (*c).getText().isEmpty());
        ASSERT_TRUE (pumpUntil ([&] { return Access::rollLabel (*c).getText().isNotEmpty(); }));
        const auto degree = juce::String::charToString ((juce::juce_wchar) 0x00b0);
        EXPECT_EQ (Access::rollLabel (*c).getText(), "0.0" + degree);
        EXPECT_EQ (Access::yawValueLabel (*c).getText(), "0.00");
    }

    const auto stored = readSettingsFile (settingsFile());
    juce::StringArray names;
    for (const auto& pair : stored)
        names.add (pair.first);

    EXPECT_EQ (names, keysInWriteOrder);
    EXPECT_EQ (valueOf (stored, "ipAddress"), "127.0.0.1");
    EXPECT_EQ (valueOf (stored, "rollOscAddress"), "/roll");
    EXPECT_EQ (valueOf (stored, "quatsOscActive"), "0");
    EXPECT_EQ (valueOf (stored, "yprOrderCB"), "1");
    EXPECT_EQ (valueOf (stored, "portNumber"), "");
    EXPECT_EQ (valueOf (stored, "inputSource"), "none");
    EXPECT_EQ (valueOf (stored, "serialPortName"), "");
    EXPECT_EQ (valueOf (stored, "loadSettingsFile"), "1");
}

TEST_F (MainComponentTest, FirstStartWithPresetsAppliesPresetOneAndListsPresetsInIdOrder)
{
    writePresets();
    auto c = makeComponent();

    auto& box = Access::presetsCB (*c);
    ASSERT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getItemText (0), "First");
    EXPECT_EQ (box.getItemId (0), 1);
    EXPECT_EQ (box.getItemText (1), "Angles only");
    EXPECT_EQ (box.getItemId (1), 2);
    EXPECT_EQ (box.getItemId (2), 3);
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getTextWhenNothingSelected(), "select preset");

    EXPECT_TRUE (Access::quatsOscActive (*c).getToggleState());
    EXPECT_TRUE (Access::combinedOscActive (*c).getToggleState());
    EXPECT_FALSE (Access::rollOscActive (*c).getToggleState());
    EXPECT_EQ (Access::quatsOscAddress (*c).getText(), "/first/q");
    EXPECT_EQ (Access::quatsKey (*c).getText(), "qW, -qX, -qY, -qZ");
    EXPECT_EQ (Access::quatsKeySigns (*c), juce::Array<int> ({ 1, -1, -1, -1 }));
    EXPECT_EQ (Access::combinedOscAddress (*c).getText(), "/first/ypr");
    EXPECT_EQ (Access::rollOscAddress (*c).getText(), "/roll");
    EXPECT_EQ (Access::combinedOrder (*c).getSelectedId(), 2);
    EXPECT_EQ (Access::portNumber (*c).getText(), "9000");
    EXPECT_EQ (Access::ipAddress (*c).getText(), "127.0.0.1");

    // Picking a preset copies what it carries and switches off what it lacks.
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FALSE (Access::quatsOscActive (*c).getToggleState());
    EXPECT_FALSE (Access::combinedOscActive (*c).getToggleState());
    EXPECT_TRUE (Access::yawOscActive (*c).getToggleState());
    EXPECT_EQ (Access::quatsOscAddress (*c).getText(), "/first/q");
    EXPECT_EQ (Access::rollOscMax (*c).getText(), "1");
    EXPECT_EQ (Access::combinedOrder (*c).getText(), "Yaw, Roll, Pitch");
    EXPECT_EQ (Access::portNumber (*c).getText(), "7000");

    // An empty attribute keeps the field as it was.
    box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_TRUE (Access::combinedOscActive (*c).getToggleState());
    EXPECT_EQ (Access::combinedOscAddress (*c).getText(), "/first/ypr");
    EXPECT_EQ (Access::portNumber (*c).getText(), "9003");
}

TEST_F (MainComponentTest, TheFirstStartIsThePresetsFilesFirstStartValues)
{
    // One place for a first start's values, which the headless bridge starts from too:
    // the window keeps exactly them (repaired as every application repairs), with or
    // without presets, whatever else it shows.
    for (const bool withPresets : { false, true })
    {
        SCOPED_TRACE (withPresets ? "with presets" : "without presets");
        settingsFile().deleteFile();
        presets.folder.getChildFile ("presets.xml").deleteFile();

        if (withPresets)
            writePresets();

        PresetsFile presetsFile;
        presetsFile.load (presets.folder, program.folder);
        auto expected = presetsFile.firstStartValues();
        EngineSettings::repairTexts (expected);
        expected.inputSource = "none";

        makeComponent().reset();
        juce::StringPairArray stored (false);

        for (const auto& [key, value] : readSettingsFile (settingsFile()))
            stored.set (key, value);

        EXPECT_EQ (SettingsStore::fileText (SettingsStore::toProperties (SettingsStore::fromProperties (stored))),
                   SettingsStore::fileText (SettingsStore::toProperties (expected)));
    }
}

TEST_F (MainComponentTest, PresetsBesideTheProgramServeAStartFromAnyFolder)
{
    program.folder.getChildFile ("presets.xml").replaceWithText (presetsText);
    auto c = makeComponent();

    auto& box = Access::presetsCB (*c);
    ASSERT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getItemText (0), "First");
    EXPECT_EQ (box.getTextWhenNothingSelected(), "select preset");
    EXPECT_EQ (Access::quatsOscAddress (*c).getText(), "/first/q");
    EXPECT_EQ (Access::portNumber (*c).getText(), "9000");
}

TEST_F (MainComponentTest, EveryMainWindowFieldHasOneControlOfItsKind)
{
    auto c = makeComponent();

    for (auto* field : ConfigFields::all)
    {
        SCOPED_TRACE (field->key);
        std::vector<juce::Component*> named;

        for (auto* child : Access::allComponents (*c))
            if (child->getName() == field->key)
                named.push_back (child);

        if (field->place != FieldPlace::mainWindow)
        {
            EXPECT_TRUE (named.empty());
            continue;
        }

        ASSERT_EQ (named.size(), 1u);

        switch (field->kind)
        {
            case FieldKind::flag:    EXPECT_NE (dynamic_cast<juce::Button*> (named.front()), nullptr); break;
            case FieldKind::itemId:  EXPECT_NE (dynamic_cast<juce::ComboBox*> (named.front()), nullptr); break;
            default:                 EXPECT_NE (dynamic_cast<juce::Label*> (named.front()), nullptr); break;
        }
    }
}

TEST_F (MainComponentTest, TabGoesThroughTheControlsRowByRowFromTheTop)
{
    auto c = makeComponent();
    const auto reached = c->createKeyboardFocusTraverser()->getAllComponents (c.get());

    // Every field and switch is reached, whichever panel holds it.
    for (auto* field : Access::editableFields (*c))
        EXPECT_NE (std::find (reached.begin(), reached.end(), field), reached.end()) << field->getName();

    for (auto* toggle : Access::outputToggles (*c))
        EXPECT_NE (std::find (reached.begin(), reached.end(), toggle), reached.end()) << toggle->getName();

    // In the order a person reads the window: top to bottom, left to right.
    for (size_t i = 1; i < reached.size(); ++i)
    {
        const auto before = Access::boundsInWindow (*c, *reached[i - 1]);
        const auto after = Access::boundsInWindow (*c, *reached[i]);
        EXPECT_TRUE (std::make_pair (before.getY(), before.getX()) < std::make_pair (after.getY(), after.getX()))
            << reached[i - 1]->getName() << " " << before.toString() << " before "
            << reached[i]->getName() << " " << after.toString();
    }
}

TEST_F (MainComponentTest, RestoresEveryKeyWithoutCallbacksAndAppliesOnce)
{
    const Pairs stored {
        { "portListCB", "0" },       { "quatsOscActive", "1" },    { "quatsOscAddress", "/q" },
        { "quatsKey", badKey },      { "rollOscActive", "1" },     { "pitchOscActive", "0" },
        { "yawOscActive", "1" },     { "rpyOscActive", "1" },      { "rollOscAddress", "/r" },
        { "pitchOscAddress", "/p" }, { "yawOscAddress", "/y" },    { "rpyOscAddress", "/ypr" },
        { "rollOscMin", "12abc" },   { "pitchOscMin", "-1.5e2" },  { "yawOscMin", "-180" },
        { "rollOscMax", "1" },       { "pitchOscMax", "2" },       { "yawOscMax", "180" },
        { "yprOrderCB", "6" },       { "ipAddress", "10.0.0.7" },  { "portNumber", "9000abc" },
        { "inputKey", "qX, qY, qZ, qW" }, { "resetYawOnly", "1" }, { "loadSettingsFile", "1" },
    };
    writeSettingsFile (settingsFile(), stored);
    writePresets();

    {
        auto c = makeComponent();

        // Restoring is silent and ends in one run; a key kept in the file is no edit,
        // so no box shows for it (the output bar says it is not applied).
        EXPECT_EQ (Access::configurationRuns (*c), 1);
        EXPECT_TRUE (openMessageBoxes().empty());
        ASSERT_TRUE (pumpUntil ([&] { return Access::shownOutputStatus (*c).text == "quaternion key not applied"; }))
            << Access::shownOutputStatus (*c).text;

        EXPECT_TRUE (Access::quatsOscActive (*c).getToggleState());
        EXPECT_TRUE (Access::rollOscActive (*c).getToggleState());
        EXPECT_FALSE (Access::pitchOscActive (*c).getToggleState());
        EXPECT_TRUE (Access::combinedOscActive (*c).getToggleState());
        EXPECT_EQ (Access::quatsKey (*c).getText(), badKey);
        EXPECT_EQ (Access::rollOscMin (*c).getText(), "12abc");
        EXPECT_EQ (Access::pitchOscMin (*c).getText(), "-1.5e2");
        EXPECT_EQ (Access::combinedOrder (*c).getText(), "Pitch, Yaw, Roll");
        EXPECT_EQ (Access::ipAddress (*c).getText(), "10.0.0.7");
        EXPECT_EQ (Access::portNumber (*c).getText(), "9000abc");
        EXPECT_EQ (Access::presetsCB (*c).getSelectedId(), 0);
    }

    // Nothing changed, so what is on disk is what was there, in write order; a file
    // from before the input was kept learns that none runs, that it has no extra
    // receivers and that no motion stage is on.
    auto expected = stored;
    expected.emplace_back ("inputSource", "none");
    expected.emplace_back ("serialPortName", "");
    expected.emplace_back ("receivers", "");

    for (const auto& pair : Pairs { { "mountingRotation", "" }, { "smoothing", "0" }, { "smoothingMinCutoff", "" },
                                    { "smoothingBeta", "" }, { "driftPull", "0" }, { "driftWindow", "" },
                                    { "driftTimeConstant", "" }, { "sendRateLimit", "" }, { "trackerPort", "" } })
        expected.push_back (pair);

    EXPECT_EQ (readSettingsFile (settingsFile()), expected);
}

TEST_F (MainComponentTest, StoredOrderBeyondTheTableSelectsNothing)
{
    writeSettingsFile (settingsFile(), { { "yprOrderCB", "7" }, { "loadSettingsFile", "1" } });
    auto c = makeComponent();
    EXPECT_EQ (Access::combinedOrder (*c).getSelectedId(), 0);
    // Missing keys read as empty fields, which the run after loading repairs.
    EXPECT_EQ (Access::rollOscAddress (*c).getText(), "/roll");
    EXPECT_EQ (Access::ipAddress (*c).getText(), "");
}

TEST_F (MainComponentTest, FileMarkedNotToLoadIsIgnoredAndOverwritten)
{
    writeSettingsFile (settingsFile(), { { "rollOscAddress", "/mine" }, { "ipAddress", "10.1.1.1" },
                                         { "rollOscActive", "1" }, { "loadSettingsFile", "0" } });
    {
        auto c = makeComponent();
        EXPECT_EQ (Access::rollOscAddress (*c).getText(), "/roll");
        EXPECT_EQ (Access::ipAddress (*c).getText(), "127.0.0.1");
        EXPECT_FALSE (Access::rollOscActive (*c).getToggleState());
    }

    const auto stored = readSettingsFile (settingsFile());
    EXPECT_EQ (valueOf (stored, "rollOscAddress"), "/roll");
    EXPECT_EQ (valueOf (stored, "ipAddress"), "127.0.0.1");
    EXPECT_EQ (valueOf (stored, "rollOscActive"), "0");
    EXPECT_EQ (valueOf (stored, "loadSettingsFile"), "1");
}

TEST_F (MainComponentTest, TypedXmlIsKeptAsTypedAndValuesTheFirstReleaseCouldNotReadAreLeftOut)
{
    // The first release kept typed text that parsed as XML as an element, and
    // crashed reading rollOscAddress's back at every start after.
    ASSERT_TRUE (settingsFile().replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n"
        "  <VALUE name=\"rollOscAddress\"><a>t<b><c/></b></a></VALUE>\r\n"
        "  <VALUE name=\"pitchOscAddress\"><b/></VALUE>\r\n"
        "  <VALUE name=\"ipAddress\" val=\"10.0.0.7\"/>\r\n"
        "  <VALUE name=\"loadSettingsFile\" val=\"1\"/>\r\n"
        "</PROPERTIES>\r\n"));

    {
        auto c = makeComponent();
        EXPECT_EQ (Access::rollOscAddress (*c).getText(), "/roll");     // missing, then repaired
        EXPECT_EQ (Access::pitchOscAddress (*c).getText(), "/<b/>");   // as that release read it
        EXPECT_EQ (Access::ipAddress (*c).getText(), "10.0.0.7");

        Access::yawOscAddress (*c).setText ("/<a>t<b><c/></b></a>", juce::sendNotification);
    }

    // Every value sits in its attribute now, whatever it holds, and reads back.
    const auto stored = readSettingsFile (settingsFile());
    EXPECT_EQ (valueOf (stored, "rollOscAddress"), "/roll");
    EXPECT_EQ (valueOf (stored, "pitchOscAddress"), "/<b/>");
    EXPECT_EQ (valueOf (stored, "yawOscAddress"), "/<a>t<b><c/></b></a>");

    auto c = makeComponent();
    EXPECT_EQ (Access::yawOscAddress (*c).getText(), "/<a>t<b><c/></b></a>");
}

TEST_F (MainComponentTest, ASettingsFileTheXmlParserCannotTakeStartsAsTheFirstTimeKeptAndSaidSo)
{
    // Marked to be used, but the instruction followed by text hangs JUCE's parser.
    const juce::String unreadable ("<PROPERTIES><VALUE name=\"ipAddress\" val=\"10.0.0.7\"/>"
                                   "<VALUE name=\"loadSettingsFile\" val=\"1\"/><?x?>b</PROPERTIES>");
    ASSERT_TRUE (settingsFile().replaceWithText (unreadable));
    const auto copy = settings.folder.getChildFile ("VantorelSettings.conf.unreadable");

    // The footer's usual texts are in the accent colour; the message is light.
    const auto lightPixelsInFooter = [] (MainComponent& c)
    {
        const auto image = c.createComponentSnapshot (c.getLocalBounds());
        const auto light = juce::Colour (0xffd1dbf4);
        int count = 0;

        for (int y = 617; y < 650; ++y)
            for (int x = 10; x < 290; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                count += std::abs (p.getRed() - light.getRed()) + std::abs (p.getGreen() - light.getGreen())
                                 + std::abs (p.getBlue() - light.getBlue())
                             < 40;
            }

        return count;
    };

    {
        auto c = makeComponent();
        EXPECT_EQ (Access::ipAddress (*c).getText(), "127.0.0.1");
        EXPECT_EQ (copy.loadFileAsString(), unreadable);
        EXPECT_EQ (Access::settingsFooterLines (*c),
                   juce::StringArray ("settings file could not be read: started as on a first start",
                                      "its copy: " + copy.getFullPathName()));
        EXPECT_GT (lightPixelsInFooter (*c), 20);
    }

    EXPECT_EQ (valueOf (readSettingsFile (settingsFile()), "ipAddress"), "127.0.0.1");
    EXPECT_EQ (copy.loadFileAsString(), unreadable);

    // Said once: the next start reads the file it wrote, and the footer is as usual.
    auto c = makeComponent();
    EXPECT_TRUE (Access::settingsFooterLines (*c).isEmpty());
    EXPECT_EQ (lightPixelsInFooter (*c), 0);
}

TEST_F (MainComponentTest, AFailedWriteIsShownInTheFooterUntilAChangeIsWritten)
{
    // A folder in the file's place: no write can replace it.
    ASSERT_TRUE (settingsFile().createDirectory());
    auto c = makeComponent();
    const juce::StringArray failed ("settings not saved: " + settingsFile().getFullPathName() + " is a folder");
    ASSERT_TRUE (pumpUntil ([&] { return Access::settingsFooterLines (*c) == failed; }))
        << Access::settingsFooterLines (*c).joinIntoString ("\n");

    ASSERT_TRUE (settingsFile().deleteRecursively());
    Access::ipAddress (*c).setText ("10.0.0.9", juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return Access::settingsFooterLines (*c).isEmpty(); }));
    EXPECT_EQ (valueOf (readSettingsFile (settingsFile()), "ipAddress"), "10.0.0.9");
    EXPECT_EQ (valueOf (readSettingsFile (settingsFile()), "loadSettingsFile"), "1");
}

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
    EXPECT_EQ (runsCausedBy (*c, [&] { c->buttonClicked (&Access::resetButton (*c)); }), 0);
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
    auto click = [&] (juce::Button& b) { c.buttonClicked (&b); };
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

namespace
{
/** A settings file as the first release (3.0) wrote it, through its own
    mapping and juce::PropertiesFile.
*/
juce::File releasedSettingsFile()
{
    return juce::File (VANTOREL_SOURCE_DIR).getChildFile ("tests/config/fixtures/VantorelSettings-3.0.conf");
}

ConfigValues releasedSettingsValues()
{
    ConfigValues v;
    v.portChoice = 2;
    v.quatsOscActive = true;
    v.quatsOscAddress = "/SceneRotator/quaternions";
    v.quatsKey = "qW, -qY, qX, -qZ";
    v.pitchOscActive = true;
    v.combinedOscActive = true;
    v.rollOscAddress = "/roll";
    v.pitchOscAddress = "/ pitch";
    v.yawOscAddress = "//yaw";
    v.combinedOscAddress = "/ypr";
    v.rollOscMin = "12abc";
    v.pitchOscMin = "-1.5e2";
    v.rollOscMax = "180";
    v.pitchOscMax = "<b>&\"x\"";
    v.yawOscMax = " 1 ";
    v.combinedOrder = CombinedOrder::pyr;
    v.ipAddress = "studio-mac.local";
    v.portNumber = "9000";
    v.inputKey = "";   // the first release had none: a missing key reads empty
    v.smoothing = (SmoothingStrength) 0;   // nor smoothing: no choice, which reads as off
    return v;
}

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    return options;
}
} // namespace

TEST (ReleasedSettingsFile, ReadsIntoTheSameValuesAndKeepsItsBytesWhenWrittenBack)
{
    juce::PropertiesFile released (releasedSettingsFile(), settingsOptions());
    const auto stored = released.getAllProperties();

    ASSERT_TRUE (SettingsStore::shouldRestore (stored));
    EXPECT_EQ (SettingsStore::fromProperties (stored), releasedSettingsValues());

    TempFolder folder;
    const auto rewritten = folder.folder.getChildFile (SettingsStore::fileName);
    ASSERT_TRUE (releasedSettingsFile().copyFileTo (rewritten));

    // As the program does: the file it loaded takes the repaired values of every key.
    {
        juce::PropertiesFile file (rewritten, settingsOptions());
        auto values = releasedSettingsValues();
        EngineSettings::repairTexts (values);
        const auto pairs = SettingsStore::toProperties (values);

        for (int i = 0; i < pairs.size(); ++i)
            file.setValue (pairs.getAllKeys()[i], pairs.getAllValues()[i]);

        ASSERT_TRUE (file.save());
    }

    // Every key the first release wrote keeps its bytes and its place; the keys
    // added since follow them.
    const auto expected = releasedSettingsFile().loadFileAsString().replace (
        "</PROPERTIES>", "  <VALUE name=\"inputKey\" val=\"qW, qX, qY, qZ\"/>\r\n"
                         "  <VALUE name=\"resetYawOnly\" val=\"0\"/>\r\n"
                         "  <VALUE name=\"inputSource\" val=\"\"/>\r\n"
                         "  <VALUE name=\"serialPortName\" val=\"\"/>\r\n"
                         "  <VALUE name=\"receivers\" val=\"\"/>\r\n"
                         "  <VALUE name=\"mountingRotation\" val=\"\"/>\r\n"
                         "  <VALUE name=\"smoothing\" val=\"0\"/>\r\n"
                         "  <VALUE name=\"smoothingMinCutoff\" val=\"\"/>\r\n"
                         "  <VALUE name=\"smoothingBeta\" val=\"\"/>\r\n"
                         "  <VALUE name=\"driftPull\" val=\"0\"/>\r\n"
                         "  <VALUE name=\"driftWindow\" val=\"\"/>\r\n"
                         "  <VALUE name=\"driftTimeConstant\" val=\"\"/>\r\n"
                         "  <VALUE name=\"sendRateLimit\" val=\"\"/>\r\n"
                         "  <VALUE name=\"trackerPort\" val=\"\"/>\r\n"
                         "</PROPERTIES>");
    EXPECT_EQ (rewritten.loadFileAsString(), expected);
}

TEST_F (MainComponentTest, ReleasedSettingsFileRestoresTheSameControls)
{
    ASSERT_TRUE (releasedSettingsFile().copyFileTo (settingsFile()));
    auto c = makeComponent();
    const auto expected = releasedSettingsValues();

    EXPECT_TRUE (Access::quatsOscActive (*c).getToggleState());
    EXPECT_FALSE (Access::rollOscActive (*c).getToggleState());
    EXPECT_TRUE (Access::pitchOscActive (*c).getToggleState());
    EXPECT_FALSE (Access::yawOscActive (*c).getToggleState());
    EXPECT_TRUE (Access::combinedOscActive (*c).getToggleState());
    EXPECT_EQ (Access::combinedOrder (*c).getSelectedId(), 6);

    const std::pair<juce::Label*, juce::String> texts[] = {
        { &Access::quatsOscAddress (*c), expected.quatsOscAddress }, { &Access::quatsKey (*c), expected.quatsKey },
        { &Access::rollOscAddress (*c), expected.rollOscAddress },   { &Access::pitchOscAddress (*c), expected.pitchOscAddress },
        { &Access::yawOscAddress (*c), expected.yawOscAddress },     { &Access::combinedOscAddress (*c), expected.combinedOscAddress },
        { &Access::rollOscMin (*c), expected.rollOscMin },           { &Access::pitchOscMin (*c), expected.pitchOscMin },
        { &Access::yawOscMin (*c), expected.yawOscMin },             { &Access::rollOscMax (*c), expected.rollOscMax },
        { &Access::pitchOscMax (*c), expected.pitchOscMax },         { &Access::yawOscMax (*c), expected.yawOscMax },
        { &Access::ipAddress (*c), expected.ipAddress },             { &Access::portNumber (*c), expected.portNumber },
    };

    for (auto& [label, text] : texts)
        EXPECT_EQ (label->getText(), text) << label->getName();

    // The serial port is restored by its place in the list, which depends on the
    // devices present; the engine gets the same place.
    EXPECT_EQ (Access::engine (*c).getPortIndex(), Access::portChoice (*c).getSelectedItemIndex());
}
