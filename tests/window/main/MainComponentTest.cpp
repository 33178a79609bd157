#include "support/UiTestSupport.h"
#include "MainComponentFixture.h"
#include "support/OscTestPeer.h"
#include "logic/config/DisplayText.h"
#include "logic/config/EngineSettings.h"
#include "logic/config/PresetsFile.h"
#include "logic/config/SettingsStore.h"
#include "support/IgnoreXErrors.h"

using Access = MainComponentTestAccess;
using namespace UiTest;

// The first start, the presets, and the controls' kinds and order. The settings
// file is MainComponentSettingsTest's, the edits MainComponentEditingTest's.

namespace
{
// Without a window manager some window-type atoms do not exist; the program
// (a standalone app) has JUCE ignore such errors, a test binary must do it
// itself or Xlib's default handler exits.
struct IgnoreXErrors : ::testing::Environment
{
    void SetUp() override
    {
        TestSupport::ignoreXErrors();
    }
};

[[maybe_unused]] const auto* const ignoreXErrors = ::testing::AddGlobalTestEnvironment (std::make_unique<IgnoreXErrors>().release());

const juce::StringArray keysInWriteOrder {
    "portListCB",    "quatsOscActive", "quatsOscAddress", "quatsKey",       "rollOscActive",  "pitchOscActive",
    "yawOscActive",  "rpyOscActive",   "rollOscAddress",  "pitchOscAddress", "yawOscAddress", "rpyOscAddress",
    "rollOscMin",    "pitchOscMin",    "yawOscMin",       "rollOscMax",     "pitchOscMax",    "yawOscMax",
    "yprOrderCB",    "ipAddress",      "portNumber",      "inputKey",       "resetYawOnly",   "inputSource",
    "serialPortName", "receivers",    "mountingRotation", "smoothing",    "smoothingMinCutoff", "smoothingBeta",
    "driftPull",     "driftWindow",    "driftTimeConstant", "sendRateLimit", "prediction", "trackerPort",
    "trackerListenOn", "trackerFrom", "customTrackerAddress", "customTrackerArguments", "customTrackerUnit",
    "customTrackerWorldAxes", "customTrackerBodyAxes", "midiDeviceName", "loadSettingsFile"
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
