#include "programs/headless/HeadlessBridge.h"
#include "CalibrationPlayer.h"
#include "logic/config/EngineSettings.h"
#include "logic/config/SettingsStore.h"
#include "engine/serial/SerialPort.h"
#include "support/PseudoTerminal.h"
#include "support/OscSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

using TestSupport::pumpUntil;

namespace
{
class HeadlessBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override      { serial::setPortScanDirectory (ports.path().c_str()); }
    void TearDown() override
    {
        // The serial reader looks for its port in the scan folder: it stops first.
        bridge.getEngine().disconnectSerial();
        serial::setPortScanDirectory ("/dev");
    }

    juce::File writeSettings (const std::vector<std::pair<juce::String, juce::String>>& pairs) const
    {
        juce::XmlElement root ("PROPERTIES");

        for (const auto& [name, value] : pairs)
        {
            auto* element = root.createNewChildElement ("VALUE");
            element->setAttribute ("name", name);
            element->setAttribute ("val", value);
        }

        const auto file = juce::File (ports.path()).getChildFile ("settings.conf");
        EXPECT_TRUE (root.writeTo (file));
        return file;
    }

    int count (const juce::String& line) const
    {
        return (int) std::count (printed.begin(), printed.end(), line);
    }

    bool prints (const juce::String& line)
    {
        return pumpUntil ([&] { return printed.contains (line); });
    }

    std::string portPath (const std::string& name) const   { return ports.path() + "/" + name; }

    bool printedStartingWith (const juce::String& start) const
    {
        for (const auto& line : printed)
            if (line.startsWith (start))
                return true;

        return false;
    }

    /** The user, handing samples to the engine as an input would. */
    CalibrationPlayer player()
    {
        return { [this] (const Quaternion& q) { bridge.getEngine().processSample (q); },
                 [this] (const juce::String& start) { return printedStartingWith (start); },
                 [] (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); } };
    }

    TemporaryFolder ports;
    TestSupport::OscSink sink;
    juce::StringArray printed;
    HeadlessBridge bridge { [this] (const juce::String& line) { printed.add (line); } };
};
} // namespace

TEST_F (HeadlessBridgeTest, ASerialTrackerIsWaitedForFollowedThroughItsLossAndEachChangeToldOnce)
{
    const juce::String name (portPath ("ttyACM0"));
    const auto settings = writeSettings ({ { "rollOscActive", "1" }, { "rollOscAddress", "/roll" },
                                           { "quatsOscActive", "1" }, { "quatsKey", "w, x, y, z" },
                                           { "ipAddress", "127.0.0.1" }, { "portNumber", juce::String (sink.port()) },
                                           { "inputSource", "serial" }, { "serialPortName", name },
                                           { "loadSettingsFile", "1" } });
    bridge.start (settings);

    // What it found in the file, and what it cannot do with it.
    EXPECT_TRUE (printed.contains ("settings: " + settings.getFullPathName()));
    EXPECT_TRUE (printed.contains ("messages: roll /roll")) << printed.joinIntoString ("\n");
    EXPECT_TRUE (printed[1].startsWith ("quatsKey \"w, x, y, z\" is not four components"));
    EXPECT_TRUE (prints ("input: serial, waiting for " + name));
    EXPECT_TRUE (printed.contains ("output: sending to 127.0.0.1:" + juce::String (sink.port())));

    PseudoTerminal tracker;
    ASSERT_TRUE (::symlink (tracker.devicePath().c_str(), name.toRawUTF8()) == 0);
    ASSERT_TRUE (prints ("input: serial, connected to " + name));
    ASSERT_TRUE (pumpUntil ([&] { tracker.write ("1,0,0,0\n"); return sink.count() > 0; }));

    tracker.closeController();
    ::unlink (name.toRawUTF8());
    ASSERT_TRUE (pumpUntil ([&]
    {
        return printed[printed.size() - 1].startsWith ("input: serial, " + name + " lost");
    })) << printed.joinIntoString ("\n");

    // A state is told when it comes, not again while it lasts. The tracker comes back,
    // and its return is told: the reader looks for it no sooner than a retry interval
    // after the loss, longer than a report's, so the lost state lasted over a report
    // that had nothing new to tell, and so did the output's.
    PseudoTerminal returned;
    ASSERT_TRUE (::symlink (returned.devicePath().c_str(), name.toRawUTF8()) == 0);
    ASSERT_TRUE (pumpUntil ([&] { return printed[printed.size() - 1] == "input: serial, connected to " + name; }))
        << printed.joinIntoString ("\n");
    static_assert (SerialReconnect::retryIntervalMs > HeadlessBridge::statusIntervalMs);

    for (const juce::String kind : { "input: ", "output: " })
    {
        juce::String previous;

        for (const auto& line : printed)
        {
            if (! line.startsWith (kind))
                continue;

            EXPECT_NE (line, previous) << "told again while it lasted";
            previous = line;
        }
    }

    EXPECT_EQ (count ("input: serial, waiting for " + name), 1);
    EXPECT_EQ (count ("input: serial, connected to " + name), 2);
    EXPECT_EQ (count ("output: sending to 127.0.0.1:" + juce::String (sink.port())), 1);
}

TEST_F (HeadlessBridgeTest, AFileWithoutTheMarkerIsNotAConfiguration)
{
    const auto settings = writeSettings ({ { "rollOscActive", "1" }, { "loadSettingsFile", "0" } });
    // A first start's values, said so; nothing runs before they are handed over.
    EXPECT_EQ (bridge.loadSettings (settings), Session::firstStartValues (PresetsFile(), EngineSettings::InputSource::osc));
    ASSERT_EQ (printed.size(), 1);
    EXPECT_TRUE (printed[0].startsWith ("no configuration in " + settings.getFullPathName()));
    EXPECT_EQ (bridge.getEngine().getStatus().input, EngineStatus::Input::none);
}

TEST_F (HeadlessBridgeTest, AFileTheXmlParserCannotTakeIsNoConfigurationAndIsKeptAndSaidSo)
{
    // Marked to be used, but the instruction followed by text hangs JUCE's parser.
    const auto settings = juce::File (ports.path()).getChildFile ("settings.conf");
    const juce::String unreadable ("<PROPERTIES><VALUE name=\"inputSource\" val=\"osc\"/>"
                                   "<VALUE name=\"loadSettingsFile\" val=\"1\"/><?x?>b</PROPERTIES>");
    ASSERT_TRUE (settings.replaceWithText (unreadable));
    // Kept aside, then a first start's values, said so; nothing runs before they are
    // handed over.
    EXPECT_EQ (bridge.loadSettings (settings), Session::firstStartValues (PresetsFile(), EngineSettings::InputSource::osc));
    ASSERT_EQ (printed.size(), 2);
    const auto copy = settings.getSiblingFile ("settings.conf.unreadable");
    EXPECT_EQ (printed[0], settings.getFullPathName() + " could not be read: it is kept as " + copy.getFullPathName());
    EXPECT_EQ (copy.loadFileAsString(), unreadable);
    EXPECT_TRUE (printed[1].startsWith ("no configuration in " + settings.getFullPathName()));
    EXPECT_EQ (bridge.getEngine().getStatus().input, EngineStatus::Input::none);
}

TEST_F (HeadlessBridgeTest, WithoutASettingsFileItStartsOnPresetOneAndWritesNothing)
{
    const juce::File folder (ports.path());
    ASSERT_TRUE (folder.getChildFile ("presets.xml").replaceWithText (
        R"(<presets><preset ID="1" name="Scene" quatsOscActive="1" quatsOscAddress="/scene/q" portNumber="8000"/></presets>)"));
    const auto settings = folder.getChildFile ("VantorelSettings.conf");

    const auto& presets = bridge.loadPresets (folder, {});
    const auto values = bridge.loadSettings (settings);

    EXPECT_EQ (values, Session::firstStartValues (presets, EngineSettings::InputSource::osc));
    EXPECT_EQ (values.quatsOscAddress, "/scene/q");
    ASSERT_EQ (printed.size(), 1);
    EXPECT_EQ (printed[0], "no settings file at " + settings.getFullPathName()
                               + ": starting as on a first start: preset 1 (Scene), sending to 127.0.0.1:8000,"
                                 " OSC input on UDP port 8888");
    EXPECT_FALSE (settings.exists());
}

TEST_F (HeadlessBridgeTest, AFirstStartsLineNamesThePortsTheOptionsGive)
{
    // The options are applied before the line is made: it names what will run.
    const juce::File folder (ports.path());
    ASSERT_TRUE (folder.getChildFile ("presets.xml").replaceWithText (
        R"(<presets><preset ID="1" name="Scene" quatsOscActive="1" quatsOscAddress="/scene/q" portNumber="8000"/></presets>)"));
    const auto settings = folder.getChildFile ("VantorelSettings.conf");

    bridge.loadPresets (folder, {});
    const auto values = bridge.loadSettings (settings, [] (ConfigValues& given)
    {
        given.portNumber = "9002";
        given.trackerPort = "9001";
    });

    EXPECT_EQ (values.portNumber, "9002");
    EXPECT_EQ (values.trackerPort, "9001");
    ASSERT_EQ (printed.size(), 1);
    EXPECT_EQ (printed[0], "no settings file at " + settings.getFullPathName()
                               + ": starting as on a first start with the options given: preset 1 (Scene),"
                                 " sending to 127.0.0.1:9002, OSC input on UDP port 9001");

    // A file's settings take them too.
    ASSERT_TRUE (settings.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                           R"(<PROPERTIES><VALUE name="loadSettingsFile" val="1"/>)"
                                           R"(<VALUE name="trackerPort" val="7000"/></PROPERTIES>)"));
    EXPECT_EQ (bridge.loadSettings (settings, [] (ConfigValues& given) { given.trackerPort = "9001"; }).trackerPort, "9001");
}

TEST (FirstStart, TheBridgesIsTheWindowsListeningForOsc)
{
    // One first start for both front ends: the window's leaves the input to the user
    // (and whatever else it shows), the bridge's listens for OSC, and nothing else differs.
    const auto folder = juce::File::createTempFile ("first-start");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("presets.xml").replaceWithText (
        R"(<presets><preset ID="1" name="Scene" yawOscActive="1" yawOscAddress="/scene/yaw" portNumber="8000"/></presets>)"));
    PresetsFile presets;
    presets.load (folder, {});
    folder.deleteRecursively();

    ConfigValues shown;
    shown.portChoice = 2;
    shown.inputSource = "serial";
    auto expected = shown;
    presets.applyFirstStart (expected);
    EXPECT_EQ (Session::firstStartValues (presets, EngineSettings::InputSource::none, shown).inputSource, "serial");
    EXPECT_EQ (Session::firstStartValues (presets, EngineSettings::InputSource::none, shown), expected);

    auto bridge = presets.firstStartValues();
    EXPECT_EQ (bridge.yawOscAddress, "/scene/yaw");
    bridge.inputSource = "osc";
    EXPECT_EQ (Session::firstStartValues (presets, EngineSettings::InputSource::osc), bridge);
}

TEST_F (HeadlessBridgeTest, AnOlderFileRunsNoInputAndSaysWhichKeyToSet)
{
    const auto settings = writeSettings ({ { "rollOscActive", "1" }, { "ipAddress", "127.0.0.1" },
                                           { "portNumber", "70000" }, { "loadSettingsFile", "1" } });
    bridge.start (settings);
    EXPECT_TRUE (printed.contains ("input: none"));
    EXPECT_TRUE (printed.joinIntoString ("\n").contains ("set it to \"osc\""));
    EXPECT_TRUE (printed.contains ("output: port 70000 is not a UDP port (1 to 65535): nothing is sent"));
}

TEST_F (HeadlessBridgeTest, ExtraReceiversAreSentToAsTheWindowSendsAndEachRowIsTold)
{
    // presets.xml where the window would find it, with one preset: angles of its own.
    const juce::File folder (ports.path());
    ASSERT_TRUE (folder.getChildFile ("presets.xml").replaceWithText (
        R"(<presets><preset ID="1" name="Yaw" yawOscActive="1" yawOscAddress="/yaw-only" yawOscMin="0" yawOscMax="1"/></presets>)"));

    TestSupport::OscSink receiverSink;
    const auto value = juce::String (R"(<RECEIVERS><RECEIVER enabled="1" preset="1" host="127.0.0.1" port=")")
                     + juce::String (receiverSink.port()) + R"("/><RECEIVER enabled="1" preset="4" host="h" port="1"/>)"
                     + R"(<RECEIVER enabled="0"/><RECEIVER/><RECEIVER/></RECEIVERS>)";
    const auto settings = writeSettings ({ { "rollOscActive", "1" }, { "rollOscAddress", "/roll" },
                                           { "ipAddress", "127.0.0.1" }, { "portNumber", juce::String (sink.port()) },
                                           { "receivers", value }, { "loadSettingsFile", "1" } });
    bridge.start (settings, folder, {});

    EXPECT_TRUE (printed.contains ("receivers: Left out of the settings: receiver 5: only 4 are kept."))
        << printed.joinIntoString ("\n");
    EXPECT_TRUE (printed.contains ("receiver 1: sending to 127.0.0.1:" + juce::String (receiverSink.port())));
    EXPECT_TRUE (printed.contains ("receiver 2: preset 4 missing"));
    EXPECT_TRUE (printed.contains ("receiver 3: off"));
    EXPECT_TRUE (printed.contains ("receiver 4: off"));

    bridge.getEngine().processSample (Orientation::fromEulerAngles (90.0, 0.0, 0.0));
    ASSERT_TRUE (pumpUntil ([&] { return receiverSink.count() == 1 && sink.count() == 1; }));
    EXPECT_EQ (receiverSink.messages()[0].address, "/yaw-only");
    EXPECT_NEAR (receiverSink.messages()[0].values.at (0), 0.75f, 1e-5f);
    EXPECT_EQ (sink.messages()[0].address, "/roll");
}

TEST_F (HeadlessBridgeTest, AReceiverWhosePresetComesBackInPresetsXmlResumesWithoutARestart)
{
    const juce::File folder (ports.path());
    const auto presetsFile = folder.getChildFile ("presets.xml");
    const juce::String withoutPreset2 (R"(<presets><preset ID="1" name="Roll" rollOscActive="1"/></presets>)");
    const juce::String withPreset2 (R"(<presets><preset ID="1" name="Roll" rollOscActive="1"/>)"
                                    R"(<preset ID="2" name="Yaw" yawOscActive="1" yawOscAddress="/yaw-again"/></presets>)");
    ASSERT_TRUE (presetsFile.replaceWithText (withoutPreset2));

    TestSupport::OscSink receiverSink;
    const auto sending = "receiver 1: sending to 127.0.0.1:" + juce::String (receiverSink.port());
    const auto value = juce::String (R"(<RECEIVERS><RECEIVER enabled="1" preset="2" host="127.0.0.1" port=")")
                     + juce::String (receiverSink.port()) + R"("/></RECEIVERS>)";
    const auto settings = writeSettings ({ { "rollOscActive", "1" }, { "rollOscAddress", "/roll" },
                                           { "ipAddress", "127.0.0.1" }, { "portNumber", juce::String (sink.port()) },
                                           { "receivers", value }, { "loadSettingsFile", "1" } });
    bridge.start (settings, folder, {});
    EXPECT_TRUE (printed.contains ("receiver 1: preset 2 missing")) << printed.joinIntoString ("\n");

    // The preset is back on disk: read again within a second, said, and the row sends.
    ASSERT_TRUE (presetsFile.replaceWithText (withPreset2));
    ASSERT_TRUE (prints (sending)) << printed.joinIntoString ("\n");
    EXPECT_TRUE (printed.contains ("presets: " + presetsFile.getFullPathName() + " changed, read again"));

    bridge.getEngine().processSample (Orientation::fromEulerAngles (0.0, 0.0, 0.0));
    ASSERT_TRUE (pumpUntil ([&] { return receiverSink.count() == 1; }));
    EXPECT_EQ (receiverSink.messages()[0].address, "/yaw-again");

    // Gone again: the row says so once more.
    ASSERT_TRUE (presetsFile.replaceWithText (withoutPreset2));
    EXPECT_TRUE (pumpUntil ([&] { return count ("receiver 1: preset 2 missing") == 2; }))
        << printed.joinIntoString ("\n");
}

TEST (HeadlessBridgeMotionLine, NamesTheStagesInForceAndOnlyThose)
{
    const auto clip = EngineSettings::mountingText (Orientation::aboutAxis (0, 45.0));

    const std::pair<std::function<void (ConfigValues&)>, const char*> cases[] = {
        { [] (ConfigValues&) {}, "motion: all off" },
        { [] (ConfigValues& v) { v.smoothing = SmoothingStrength::medium; }, "motion: smoothing medium" },
        { [] (ConfigValues& v) { v.smoothing = SmoothingStrength::custom; v.smoothingMinCutoff = "0.5"; v.smoothingBeta = "0.02"; },
          "motion: smoothing custom (cut-off 0.5 Hz, beta 0.02)" },
        { [] (ConfigValues& v) { v.smoothing = (SmoothingStrength) 9; }, "motion: all off" },   // not a choice: off, as the engine takes it
        { [] (ConfigValues& v) { v.driftPull = true; }, "motion: drift pull 15 degrees / 60 s" },
        { [] (ConfigValues& v) { v.driftPull = true; v.driftWindow = "10"; v.driftTimeConstant = "300"; },
          "motion: drift pull 10 degrees / 300 s" },
        { [] (ConfigValues& v) { v.driftWindow = "10"; }, "motion: all off" },
        { [] (ConfigValues& v) { v.sendRateLimit = "60"; }, "motion: rate limit 60/s" },
        { [] (ConfigValues& v) { v.sendRateLimit = "0"; }, "motion: all off" },
        { [] (ConfigValues& v) { v.sendRateLimit = "abc"; }, "motion: all off" },
        { [] (ConfigValues& v) { v.prediction = "40"; }, "motion: prediction 40 ms" },
        { [] (ConfigValues& v) { v.prediction = "250"; }, "motion: prediction 100 ms" },   // as the engine takes it
        { [] (ConfigValues& v) { v.prediction = "0"; }, "motion: all off" },
        { [] (ConfigValues& v) { v.mountingRotation = "1, 2"; }, "motion: all off" },
        { [&clip] (ConfigValues& v) { v.mountingRotation = clip; v.smoothing = SmoothingStrength::light; v.driftPull = true; v.sendRateLimit = "30"; },
          "motion: mounting sensor turned 45 degrees about the left-right axis, front down, smoothing light,"
          " drift pull 15 degrees / 60 s, rate limit 30/s" },
    };

    for (const auto& [change, line] : cases)
    {
        ConfigValues values;
        change (values);
        EXPECT_EQ (HeadlessBridge::motionLine (values), juce::String (line));
    }
}

TEST_F (HeadlessBridgeTest, TheStartSaysWhatShapesTheMotionAndEachReceiversLimit)
{
    TestSupport::OscSink receiverSink;
    const auto receivers = R"(<RECEIVERS><RECEIVER enabled="1" host="127.0.0.1" port=")" + juce::String (receiverSink.port())
                         + R"(" rate="25"/><RECEIVER enabled="1" host="127.0.0.1" port=")" + juce::String (receiverSink.port())
                         + R"("/></RECEIVERS>)";
    const auto settings = writeSettings ({ { "rollOscActive", "1" }, { "ipAddress", "127.0.0.1" },
                                           { "portNumber", juce::String (sink.port()) }, { "receivers", receivers },
                                           { "mountingRotation", "1, 0, 0" }, { "smoothing", "4" },
                                           { "sendRateLimit", "30" }, { "inputSource", "none" },
                                           { "loadSettingsFile", "1" } });
    bridge.start (settings);

    EXPECT_TRUE (printed.contains ("mountingRotation \"1, 0, 0\" is not a rotation (four numbers w, x, y, z of unit length):"
                                   " no mounting is applied")) << printed.joinIntoString ("\n");
    EXPECT_TRUE (printed.contains ("motion: smoothing strong, rate limit 30/s")) << printed.joinIntoString ("\n");

    const auto port = juce::String (receiverSink.port());
    EXPECT_TRUE (printed.contains ("receiver 1: sending to 127.0.0.1:" + port + "; rate limit 25/s")) << printed.joinIntoString ("\n");
    EXPECT_TRUE (printed.contains ("receiver 2: sending to 127.0.0.1:" + port)) << printed.joinIntoString ("\n");
}

TEST_F (HeadlessBridgeTest, ACalibrationFromTheTrackerPortIsShownStepByStepButNeverKept)
{
    const auto settings = writeSettings ({ { "inputSource", "none" }, { "loadSettingsFile", "1" } });
    const auto before = settings.loadFileAsString();
    bridge.start (settings);

    // As "/bridge/calibrate" starts it, on another thread than this one.
    bridge.getEngine().startCalibration();
    ASSERT_TRUE (player().play (20.0)) << printed.joinIntoString ("\n");
    ASSERT_TRUE (prints ("calibration: not kept: run --calibrate to keep a mounting")) << printed.joinIntoString ("\n");

    juce::StringArray steps;

    for (const auto& line : printed)
        if (line.startsWith ("calibration: "))
            steps.add (line);

    ASSERT_EQ (steps.size(), 5) << printed.joinIntoString ("\n");
    EXPECT_EQ (steps[0], "calibration: started by /bridge/calibrate on the tracker port");
    EXPECT_EQ (steps[1], "calibration: Look straight ahead and hold still");
    EXPECT_EQ (steps[2], "calibration: Nod slowly down and back up");
    EXPECT_TRUE (steps[3].startsWith ("calibration: sensor turned 45 degrees about the left-right axis")) << steps[3];

    // Ended, and the mounting in force and the file are as they were.
    EXPECT_FALSE (bridge.getEngine().getCalibration().active);
    EXPECT_EQ (settings.loadFileAsString(), before);
}

TEST_F (HeadlessBridgeTest, CalibrateHandsOverTheResultAndSaveMountingChangesOnlyTheMounting)
{
    const auto settings = writeSettings ({ { "rollOscActive", "1" }, { "ipAddress", "studio" }, { "portNumber", "9000" },
                                           { "smoothing", "3" }, { "inputSource", "none" }, { "loadSettingsFile", "1" } });
    bridge.start (settings);

    std::optional<MountingCalibration::Result> result;
    bridge.calibrate ([&result] (const MountingCalibration::Result& r) { result = r; });
    ASSERT_TRUE (player().play (5.0)) << printed.joinIntoString ("\n");
    ASSERT_TRUE (pumpUntil ([&] { return result.has_value(); }));
    EXPECT_FALSE (result->ok);
    EXPECT_EQ (result->reason, "nod further");
    EXPECT_TRUE (printed.contains ("calibration: refused: nod further")) << printed.joinIntoString ("\n");
    EXPECT_FALSE (printedStartingWith ("calibration: started by")) << printed.joinIntoString ("\n");
    EXPECT_FALSE (printedStartingWith ("calibration: not kept")) << printed.joinIntoString ("\n");
    EXPECT_FALSE (bridge.getEngine().getCalibration().active);

    // Kept: the file's configuration with the mounting, read back as the same rotation.
    const auto stored = SettingsStore::fromProperties (SettingsStore::readFile (settings));
    const auto rotation = Orientation::aboutAxis (1, 90.0);
    ASSERT_TRUE (bridge.saveMounting (settings, rotation).wasOk());
    auto expected = stored;
    expected.mountingRotation = EngineSettings::mountingText (rotation);
    EngineSettings::repairTexts (expected);
    EXPECT_EQ (SettingsStore::fromProperties (SettingsStore::readFile (settings)), expected);

    // Without a configuration in the file: a first start's, with the mounting.
    const auto fresh = settings.getSiblingFile ("fresh.conf");
    ASSERT_TRUE (bridge.saveMounting (fresh, rotation).wasOk());
    const auto pairs = SettingsStore::readFile (fresh);
    EXPECT_TRUE (SettingsStore::shouldRestore (pairs));
    EXPECT_EQ (SettingsStore::fromProperties (pairs).mountingRotation, EngineSettings::mountingText (rotation));
    EXPECT_EQ (SettingsStore::fromProperties (pairs).ipAddress, "127.0.0.1");

    EXPECT_TRUE (bridge.saveMounting (juce::File ("/proc/vantorel/none.conf"), rotation).failed());
}

TEST_F (HeadlessBridgeTest, TrackersXmlIsSaidAtTheStartAndFollowedAsItChanges)
{
    const juce::File folder (ports.path());
    const auto trackersFile = folder.getChildFile ("trackers.xml");
    ASSERT_TRUE (trackersFile.replaceWithText ("<trackers><tracker app='Phone' address='/phone' quaternion='x, y, z, w'/>"
                                               "<tracker app='Broken' address='/b' angles='yaw, yaw, roll'/></trackers>"));
    const auto settings = writeSettings ({ { "rollOscActive", "1" }, { "ipAddress", "127.0.0.1" },
                                           { "portNumber", juce::String (sink.port()) }, { "loadSettingsFile", "1" } });
    bridge.start (settings, folder, {});

    EXPECT_TRUE (printed.contains ("trackers: " + trackersFile.getFullPathName() + ": the forms of Phone"))
        << printed.joinIntoString ("\n");
    EXPECT_TRUE (printed.contains ("trackers.xml entry 2 (\"Broken\"): angles \"yaw, yaw, roll\" name yaw twice: skipped"))
        << printed.joinIntoString ("\n");

    // Mended on disk: read again within a second, and said.
    ASSERT_TRUE (trackersFile.replaceWithText ("<trackers><tracker app='Phone' address='/phone' quaternion='x, y, z, w'/>"
                                               "<tracker app='Mended' address='/b' angles='yaw, pitch, roll'/></trackers>"));
    ASSERT_TRUE (prints ("trackers: " + trackersFile.getFullPathName() + ": the forms of Phone, Mended"))
        << printed.joinIntoString ("\n");
    EXPECT_TRUE (printed.contains ("trackers: trackers.xml changed, read again"));

    ASSERT_TRUE (trackersFile.deleteFile());
    EXPECT_TRUE (prints ("trackers.xml is missing: only /bridge/... and opentrack are read")) << printed.joinIntoString ("\n");
}

TEST_F (HeadlessBridgeTest, TheStartSaysWhichSendersAreTakenAndEachEntryLeftOut)
{
    const auto settings = writeSettings ({ { "rollOscActive", "1" }, { "ipAddress", "127.0.0.1" },
                                           { "portNumber", juce::String (sink.port()) },
                                           { "trackerFrom", " 127.0.0.1, 10.0.0.1/33, phone! " },
                                           { "inputSource", "none" }, { "loadSettingsFile", "1" } });
    bridge.start (settings);

    EXPECT_TRUE (printed.contains ("trackerFrom: 10.0.0.1/33: a prefix of 0 to 32 bits: left out, it takes no sender"))
        << printed.joinIntoString ("\n");
    EXPECT_TRUE (printed.contains ("trackerFrom: phone!: not an address, a network or a host name: left out, it takes no sender"))
        << printed.joinIntoString ("\n");
    EXPECT_TRUE (printed.contains ("trackerFrom: the tracker's datagrams are taken only from 127.0.0.1, 10.0.0.1/33, phone!;"
                                   " others are counted as from elsewhere")) << printed.joinIntoString ("\n");
}

TEST_F (HeadlessBridgeTest, TheStartSaysWhatTheTrackersOwnFormReadsOrWhyItReadsNothing)
{
    const struct { const char* arguments; const char* line; } cases[] = {
        { "w, -y, x, z", "custom tracker form: messages at /my/*/head are read as the tracker's own form, before trackers.xml's" },
        { "yaw, yaw, roll", "custom tracker form: angles \"yaw, yaw, roll\" name yaw twice: none is read" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments);
        printed.clear();
        HeadlessBridge one { [this] (const juce::String& line) { printed.add (line); } };
        const auto settings = writeSettings ({ { "ipAddress", "127.0.0.1" }, { "portNumber", juce::String (sink.port()) },
                                               { "customTrackerAddress", "/my/*/head" },
                                               { "customTrackerArguments", c.arguments },
                                               { "inputSource", "none" }, { "loadSettingsFile", "1" } });
        one.start (settings);
        EXPECT_TRUE (printed.contains (c.line)) << printed.joinIntoString ("\n");
    }
}
