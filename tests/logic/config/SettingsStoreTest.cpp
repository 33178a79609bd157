#include "logic/config/EngineSettings.h"
#include "logic/config/SettingsStore.h"
#include "support/FreshFolder.h"

#include <gtest/gtest.h>

namespace
{
ConfigValues sampleValues()
{
    ConfigValues v;
    v.portChoice = 2;
    v.quatsOscActive = true;
    v.quatsOscAddress = "/SceneRotator/quaternions";
    v.quatsKey = "qW, -qY, qX, -qZ";
    v.rollOscActive = false;
    v.pitchOscActive = true;
    v.yawOscActive = false;
    v.combinedOscActive = true;
    v.rollOscAddress = "/roll";
    v.pitchOscAddress = "/ pitch";
    v.yawOscAddress = "//yaw";
    v.combinedOscAddress = "/ypr";
    v.rollOscMin = "12abc";   // stored as typed, not as the number it reads as
    v.pitchOscMin = "-1.5e2";
    v.yawOscMin = "";
    v.rollOscMax = "180";
    v.pitchOscMax = "<b>";
    v.yawOscMax = " 1 ";
    v.combinedOrder = CombinedOrder::pyr;
    v.ipAddress = "192.168.1.20";
    v.portNumber = "9000";
    v.inputKey = "qX, qY, qZ, qW";
    v.resetYawOnly = true;
    v.inputSource = "serial";
    v.serialPortName = "/dev/serial/by-id/usb-tracker";
    v.receivers = R"(<RECEIVERS><RECEIVER enabled="1" preset="3" host="127.0.0.1" port="9000"/></RECEIVERS>)";
    return v;
}
}

TEST (SettingsKeys, FortyFourInWritingOrder)
{
    // The first release's 21 keys keep their order; the keys added since follow them.
    const juce::StringArray expected {
        "portListCB", "quatsOscActive", "quatsOscAddress", "quatsKey",
        "rollOscActive", "pitchOscActive", "yawOscActive", "rpyOscActive",
        "rollOscAddress", "pitchOscAddress", "yawOscAddress", "rpyOscAddress",
        "rollOscMin", "pitchOscMin", "yawOscMin", "rollOscMax", "pitchOscMax", "yawOscMax",
        "yprOrderCB", "ipAddress", "portNumber", "inputKey", "resetYawOnly", "inputSource", "serialPortName",
        "receivers", "mountingRotation", "smoothing", "smoothingMinCutoff", "smoothingBeta", "driftPull",
        "driftWindow", "driftTimeConstant", "sendRateLimit", "prediction", "trackerPort",
        "trackerListenOn", "trackerFrom", "customTrackerAddress", "customTrackerArguments", "customTrackerUnit",
        "customTrackerWorldAxes", "customTrackerBodyAxes", "midiDeviceName", "loadSettingsFile"
    };

    EXPECT_EQ (SettingsStore::keys(), expected);

    const auto stored = SettingsStore::toProperties (sampleValues());
    EXPECT_EQ (stored.getAllKeys(), expected);
    EXPECT_EQ (stored["portListCB"], "2");
    EXPECT_EQ (stored["quatsOscActive"], "1");
    EXPECT_EQ (stored["rollOscActive"], "0");
    EXPECT_EQ (stored["rollOscMin"], "12abc");
    EXPECT_EQ (stored["yprOrderCB"], "6");
    EXPECT_EQ (stored["inputKey"], "qX, qY, qZ, qW");
    EXPECT_EQ (stored["resetYawOnly"], "1");
    EXPECT_EQ (stored["inputSource"], "serial");
    EXPECT_EQ (stored["serialPortName"], "/dev/serial/by-id/usb-tracker");
    EXPECT_EQ (stored["loadSettingsFile"], "1");
}

TEST (SettingsKeys, RoundTripRestoresEveryControl)
{
    const auto original = sampleValues();
    const auto stored = SettingsStore::toProperties (original);

    EXPECT_TRUE (SettingsStore::shouldRestore (stored));
    EXPECT_EQ (SettingsStore::fromProperties (stored), original);

    // Nothing selected survives as nothing selected.
    auto none = original;
    none.portChoice = 0;
    none.combinedOrder = (CombinedOrder) 0;
    EXPECT_EQ (SettingsStore::fromProperties (SettingsStore::toProperties (none)), none);
}

TEST (SettingsKeys, MarkerDecidesWhetherTheFileIsUsed)
{
    struct Case { const char* marker; bool used; };
    const Case cases[] = { { "1", true }, { "2", true }, { " 1", true }, { "-1", true },
                           { "0", false }, { "", false }, { "yes", false }, { "true", false } };

    for (auto& c : cases)
    {
        juce::StringPairArray stored (false);
        stored.set ("loadSettingsFile", c.marker);
        EXPECT_EQ (SettingsStore::shouldRestore (stored), c.used) << c.marker;
    }

    EXPECT_FALSE (SettingsStore::shouldRestore (juce::StringPairArray (false)));

    // Keys are case-sensitive: a hand-edited "LoadSettingsFile" is not the marker.
    juce::StringPairArray wrongCase (true);
    wrongCase.set ("LoadSettingsFile", "1");
    EXPECT_FALSE (SettingsStore::shouldRestore (wrongCase));
}

TEST (SettingsKeys, MissingKeysRestoreAsNothing)
{
    juce::StringPairArray stored (false);
    stored.set ("loadSettingsFile", "1");
    stored.set ("quatsOscActive", "3");
    stored.set ("rollOscActive", "on");   // not an integer: off
    stored.set ("yprOrderCB", "7");        // beyond the table: the box selects nothing

    const auto v = SettingsStore::fromProperties (stored);

    EXPECT_EQ (v.portChoice, 0);
    EXPECT_TRUE (v.quatsOscActive);
    EXPECT_TRUE (v.receivers.isEmpty()) << "no extra receivers";
    EXPECT_FALSE (v.rollOscActive);
    EXPECT_EQ (v.combinedOrder, (CombinedOrder) 7);
    EXPECT_TRUE (v.quatsOscAddress.isEmpty());
    EXPECT_TRUE (v.ipAddress.isEmpty());
    EXPECT_TRUE (v.portNumber.isEmpty());

    // Keys a file from before they existed lacks: empty until repaired, off.
    EXPECT_TRUE (v.inputKey.isEmpty());
    EXPECT_FALSE (v.resetYawOnly);

    // Nor is the input kept: it resumes nothing.
    EXPECT_EQ (EngineSettings::readInputSource (v.inputSource), EngineSettings::InputSource::none);
    EXPECT_TRUE (v.serialPortName.isEmpty());
}

TEST (SettingsKeys, InputSourceTexts)
{
    using EngineSettings::InputSource;
    const std::pair<const char*, InputSource> cases[] = {
        { "serial", InputSource::serial }, { "osc", InputSource::osc }, { "none", InputSource::none },
        { "", InputSource::none },         { "OSC", InputSource::none }, { "usb", InputSource::none },
    };

    for (const auto& [text, source] : cases)
        EXPECT_EQ (EngineSettings::readInputSource (text), source) << text;

    for (auto source : { InputSource::none, InputSource::serial, InputSource::osc })
        EXPECT_EQ (EngineSettings::readInputSource (EngineSettings::inputSourceText (source)), source);
}

class SettingsFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = TestSupport::createFreshFolder ("vantorel-settings");
        ASSERT_TRUE (root.isDirectory());
    }

    void TearDown() override   { root.deleteRecursively(); }

    juce::File root;
};

TEST_F (SettingsFolder, WritableExecutableFolderIsUsed)
{
    const auto exeFolder = root.getChildFile ("bin");
    const auto fallback = root.getChildFile ("home/.config/Vantorel");
    ASSERT_TRUE (exeFolder.createDirectory().wasOk());

    EXPECT_TRUE (SettingsStore::canWriteSettingsIn (exeFolder));
    EXPECT_EQ (SettingsStore::chooseFolder (exeFolder, fallback), exeFolder);
    EXPECT_EQ (SettingsStore::fileIn (exeFolder), exeFolder.getChildFile ("VantorelSettings.conf"));

    // The probe leaves nothing behind.
    EXPECT_EQ (exeFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

TEST_F (SettingsFolder, UnwritableExecutableFolderFallsBack)
{
    const auto fallback = root.getChildFile ("home/.config/Vantorel");

    // Root ignores permission bits, so use folders no one can write into: one
    // under a regular file, and one that does not exist.
    const auto regularFile = root.getChildFile ("file");
    ASSERT_TRUE (regularFile.replaceWithText ("x"));
    const auto underFile = regularFile.getChildFile ("bin");

    EXPECT_FALSE (SettingsStore::canWriteSettingsIn (underFile));
    EXPECT_EQ (SettingsStore::chooseFolder (underFile, fallback), fallback);
    EXPECT_FALSE (SettingsStore::canWriteSettingsIn (root.getChildFile ("missing")));

    // A settings "file" that is a folder cannot be replaced either.
    const auto exeFolder = root.getChildFile ("bin");
    ASSERT_TRUE (exeFolder.getChildFile ("VantorelSettings.conf").createDirectory().wasOk());
    EXPECT_FALSE (SettingsStore::canWriteSettingsIn (exeFolder));

    // The check is injectable, and reading follows the same choice as writing.
    const auto readOnly = [] (const juce::File&) { return false; };
    const auto chosen = SettingsStore::chooseFolder (root, fallback, readOnly);
    EXPECT_EQ (chosen, fallback);
    EXPECT_EQ (SettingsStore::fileIn (chosen), fallback.getChildFile ("VantorelSettings.conf"));
}

TEST (SettingsFolderDefaults, UserFallbackIsPerUser)
{
    const auto fallback = SettingsStore::userFallbackFolder();
    EXPECT_EQ (fallback.getFileName(), "Vantorel");
    EXPECT_EQ (fallback.getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));

    // The test binary's own folder (the build tree) is writable, so it is chosen.
    EXPECT_EQ (SettingsStore::defaultFolder(), SettingsStore::executableFolder());
}

TEST (SettingsKeys, ANamedChoiceKeepsTheNumberTheFileHolds)
{
    // The smoothing choice is a SmoothingStrength in the code and an item number in the
    // file: a number that names no choice (0 from an older file, a hand edit) is read as
    // off by the engine but written back as it was, so the file round-trips.
    for (const auto* text : { "0", "3", "5", "7", "-2" })
    {
        SCOPED_TRACE (text);
        juce::StringPairArray stored (false);
        stored.set ("smoothing", text);
        stored.set ("loadSettingsFile", "1");

        const auto values = SettingsStore::fromProperties (stored);
        EXPECT_EQ ((int) values.smoothing, juce::String (text).getIntValue());
        EXPECT_EQ (SettingsStore::toProperties (values)["smoothing"], text);
    }
}
