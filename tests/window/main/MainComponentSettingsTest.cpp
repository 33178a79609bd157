#include "support/UiTestSupport.h"
#include "MainComponentFixture.h"
#include "support/OscTestPeer.h"
#include "logic/config/DisplayText.h"
#include "logic/config/EngineSettings.h"
#include "logic/config/PresetsFile.h"
#include "logic/config/SettingsStore.h"

using Access = MainComponentTestAccess;
using namespace UiTest;

// The settings file: restored, kept when unreadable, written, and the first release's read.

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
                                    { "driftTimeConstant", "" }, { "sendRateLimit", "" }, { "prediction", "" }, { "trackerPort", "" },
                                    { "trackerListenOn", "0" }, { "trackerFrom", "" }, { "customTrackerAddress", "" },
                                    { "customTrackerArguments", "" }, { "customTrackerUnit", "0" },
                                    { "customTrackerWorldAxes", "" }, { "customTrackerBodyAxes", "" },
                                    { "midiDeviceName", "" } })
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

TEST_F (MainComponentTest, ATrackersFileThatCannotBeReadOrSkipsAnEntryIsSaidInTheFooterUntilItIsMended)
{
    // None beside presets.xml: the built-in forms read as ever, and the footer is as usual.
    auto trackers = presets.folder.getChildFile ("trackers.xml");
    {
        auto c = makeComponent();
        EXPECT_TRUE (Access::settingsFooterLines (*c).isEmpty()) << Access::settingsFooterLines (*c).joinIntoString ("\n");
    }

    const juce::String good ("<tracker app=\"Phone\" address=\"/phone/q\" quaternion=\"x, y, z, w\"/>");

    // One good entry and one without its address: the good one is read, the other said.
    ASSERT_TRUE (trackers.replaceWithText ("<trackers>" + good + "<tracker app=\"Broken\"/></trackers>"));
    {
        auto c = makeComponent();
        const auto lines = Access::settingsFooterLines (*c);
        ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
        EXPECT_TRUE (lines[0].startsWith ("trackers.xml entry 2")) << lines[0];
        EXPECT_TRUE (lines[0].endsWith (": skipped")) << lines[0];
    }

    // Not XML at all: said with where the file is; mended while the window is open,
    // the line goes.
    ASSERT_TRUE (trackers.replaceWithText ("<trackers>" + good));
    auto c = makeComponent();
    const auto lines = Access::settingsFooterLines (*c);
    ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].startsWith ("trackers.xml at " + trackers.getFullPathName() + " cannot be read (")) << lines[0];

    ASSERT_TRUE (trackers.replaceWithText ("<trackers>" + good + "</trackers>"));
    EXPECT_TRUE (pumpUntil ([&] { return Access::settingsFooterLines (*c).isEmpty(); }))
        << Access::settingsFooterLines (*c).joinIntoString ("\n");
}

TEST_F (MainComponentTest, ATrackersOwnFormEditedByHandIntoOneThatDoesNotReadIsSaidInTheFooter)
{
    struct Case { const char* arguments; const char* worldAxes; juce::String line; };
    const Case cases[] = {
        { "w, x, y, z", "", {} },
        { "w, x, y", "", "custom tracker form: " + TrackersFile::problemInCustomArguments ("w, x, y") + ": none is read" },
        { "w, x, y, z", "up, down, left", "custom tracker form: worldAxes " + TrackersFile::problemInCustomAxes ("up, down, left")
                                               + ": none is read" },
    };

    for (const auto& c : cases)
    {
        writeSettingsFile (settingsFile(), { { "customTrackerAddress", "/mine/q" }, { "customTrackerArguments", c.arguments },
                                             { "customTrackerWorldAxes", c.worldAxes }, { "loadSettingsFile", "1" } });
        auto component = makeComponent();
        EXPECT_EQ (Access::settingsFooterLines (*component).joinIntoString ("\n"), c.line)
            << c.arguments << " / " << c.worldAxes;
    }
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

namespace
{
/** A settings file as the first release (3.0) wrote it, through its own
    mapping and juce::PropertiesFile.
*/
juce::File releasedSettingsFile()
{
    return juce::File (VANTOREL_SOURCE_DIR).getChildFile ("tests/engine/settings/fixtures/VantorelSettings-3.0.conf");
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
    v.trackerListenOn = (TrackerListenOn) 0;   // nor where the tracker listens: reads as all
    v.customTrackerUnit = (TrackerAngleUnit) 0;   // nor an own tracker form's unit: reads as degrees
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
                         "  <VALUE name=\"prediction\" val=\"\"/>\r\n"
                         "  <VALUE name=\"trackerPort\" val=\"\"/>\r\n"
                         "  <VALUE name=\"trackerListenOn\" val=\"0\"/>\r\n"
                         "  <VALUE name=\"trackerFrom\" val=\"\"/>\r\n"
                         "  <VALUE name=\"customTrackerAddress\" val=\"\"/>\r\n"
                         "  <VALUE name=\"customTrackerArguments\" val=\"\"/>\r\n"
                         "  <VALUE name=\"customTrackerUnit\" val=\"0\"/>\r\n"
                         "  <VALUE name=\"customTrackerWorldAxes\" val=\"\"/>\r\n"
                         "  <VALUE name=\"customTrackerBodyAxes\" val=\"\"/>\r\n"
                         "  <VALUE name=\"midiDeviceName\" val=\"\"/>\r\n"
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
