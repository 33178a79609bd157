#include "BridgeProgramFixture.h"

// Starting, its lists and help, its options and saving them, a port held by
// another program, the motion line and calibrating. The datagrams it sends and
// the tracker port are BridgeProgramWireTest's.

TEST_F (BridgeProgram, OnAFreshMachineItBridgesOscOn8888ToPresetOnesDestination)
{
    // Preset 1 sends to 127.0.0.1:8000: listen there, as a person checks it.
    ProgramWithoutDisplay oscdump (juce::File ("/usr/bin/oscdump"), folder.getChildFile ("oscdump"));
    ASSERT_TRUE (oscdump.start ({ "-L", "8000" }));

    ProgramWithoutDisplay bridge (program, folder);
    ASSERT_TRUE (bridge.start());

    ASSERT_TRUE (bridge.printsLine ([this] (const juce::String& line)
    {
        return line == "no settings file at " + settingsFile().getFullPathName()
                         + ": starting as on a first start: preset 1 (IEM SceneRotator (quaternion)),"
                           " sending to 127.0.0.1:8000, OSC input on UDP port 8888";
    })) << bridge.output();
    ASSERT_TRUE (bridge.printsLine (startsWith ("input: OSC, listening on UDP port 8888"))) << bridge.output();
    ASSERT_TRUE (bridge.printsLine (startsWith ("output: sending to 127.0.0.1:8000"))) << bridge.output();

    // Sent until the listener, started at the same time, has one.
    juce::StringArray received;
    ASSERT_TRUE (waitUntil ([&]
    {
        sendSample ("1", "0", "0", "0");
        received = oscdump.lines();
        received.removeEmptyStrings();
        return ! received.isEmpty();
    })) << bridge.output() << oscdump.output();

    // Preset 1's message: the quaternion, four floats; straight ahead is (1, 0, 0, 0).
    // oscdump puts a time tag before the address.
    const auto fields = juce::StringArray::fromTokens (received[0].substring (received[0].indexOf (" /") + 1), " ", "");
    ASSERT_EQ (fields.size(), 6) << received[0];
    EXPECT_EQ (fields[0], "/SceneRotator/quaternions");
    EXPECT_EQ (fields[1], "ffff");
    EXPECT_FLOAT_EQ (fields[2].getFloatValue(), 1.0f);

    for (int i = 3; i < 6; ++i)
        EXPECT_FLOAT_EQ (fields[i].getFloatValue(), 0.0f) << received[0];

    // Nothing the user did not ask for is written.
    bridge.sendSignal (SIGTERM);
    ASSERT_TRUE (bridge.ends());
    EXPECT_EQ (bridge.exitCode(), 0) << bridge.output();
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (BridgeProgram, TheListsAndTheHelpPrintAndEndWritingNothing)
{
    ProgramWithoutDisplay bridge (program, folder);

    ASSERT_TRUE (runToEnd (bridge, { "--help" }));
    EXPECT_EQ (bridge.exitCode(), 0);
    EXPECT_TRUE (bridge.output().startsWith ("Usage: vantorel-bridge [options]")) << bridge.output();

    for (const auto* option : { "--input serial:NAME", "--preset N", "--host HOST", "--port PORT", "--save",
                                "--settings FILE", "--list-ports", "--list-presets", "--smoothing S",
                                "--smoothing-min-cutoff HZ", "--smoothing-beta B", "--drift-pull on|off",
                                "--drift-window DEG", "--drift-time-constant SEC", "--rate-limit N", "--prediction MS",
                                "--mounting none", "--calibrate" })
        EXPECT_TRUE (bridge.output().contains (option)) << option;

    // Where the settings are, so a user knows which file --save writes.
    EXPECT_TRUE (bridge.output().contains (settingsFile().getFullPathName())) << bridge.output();

    ASSERT_TRUE (runToEnd (bridge, { "--list-presets" }));
    EXPECT_EQ (bridge.exitCode(), 0);
    EXPECT_TRUE (bridge.lines().contains ("  1  IEM SceneRotator (quaternion)")) << bridge.output();
    EXPECT_TRUE (bridge.lines().contains ("  3  SPARTA rotator (yaw, pitch, roll)")) << bridge.output();

    // The ports are the machine's: some, or a line saying there are none.
    ASSERT_TRUE (runToEnd (bridge, { "--list-ports" }));
    EXPECT_EQ (bridge.exitCode(), 0);
    EXPECT_FALSE (bridge.lines().isEmpty());

    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (BridgeProgram, ABadArgumentIsNamedAndNothingRunsOrIsWritten)
{
    ProgramWithoutDisplay bridge (program, folder);

    // The arguments, and the one the message must name.
    const std::pair<juce::StringArray, juce::String> cases[] = {
        { { "--port", "0", "--save" },                                     "--port 0" },
        { { "--preset", "no such preset", "--save" },                      "--preset no such preset" },
        { { "--input", "osc", "--input", "serial:/dev/ttyACM0", "--save" }, "--input serial:/dev/ttyACM0" },
        { { "--host", "", "--save" },                                      "--host \"\"" },
        { { "--save", "--colour" },                                        "--colour" },
    };

    for (const auto& [arguments, named] : cases)
    {
        ASSERT_TRUE (runToEnd (bridge, arguments));
        EXPECT_EQ (bridge.exitCode(), 2) << bridge.output();
        EXPECT_TRUE (bridge.lines()[0].startsWith ("vantorel-bridge: ")) << bridge.output();
        EXPECT_TRUE (bridge.lines()[0].contains (named)) << bridge.output();
        EXPECT_TRUE (bridge.output().contains ("--help lists the options")) << bridge.output();
        EXPECT_FALSE (bridge.output().contains ("input:")) << bridge.output();
    }

    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (BridgeProgram, OptionsApplyToThisRunAndSaveKeepsThem)
{
    TestSupport::OscSink sink;
    const auto port = juce::String (sink.port());
    ProgramWithoutDisplay bridge (program, folder);

    // A serial input that is not there yet is waited for; the preset and the
    // destination are the options'; nothing is saved.
    ASSERT_TRUE (bridge.start ({ "--input", "serial:" + folder.getChildFile ("ttyTracker").getFullPathName(),
                                 "--preset", "3", "--host", "localhost", "--port", port }));
    EXPECT_TRUE (bridge.printsLine (startsWith ("input: serial, waiting for " + folder.getChildFile ("ttyTracker").getFullPathName())))
        << bridge.output();
    EXPECT_TRUE (bridge.printsLine (startsWith ("messages: combined ypr /ypr"))) << bridge.output();
    EXPECT_TRUE (bridge.printsLine (startsWith ("output: sending to localhost:" + port))) << bridge.output();
    bridge.sendSignal (SIGTERM);
    ASSERT_TRUE (bridge.ends());
    EXPECT_FALSE (settingsFile().exists());

    // Saved: the file holds the result, and the bridge runs on it.
    ASSERT_TRUE (bridge.start ({ "--preset", "SPARTA rotator (yaw, pitch, roll)", "--port", port, "--input", "osc", "--save" }));
    ASSERT_TRUE (bridge.printsLine ([&] (const juce::String& line) { return line == "settings saved to " + settingsFile().getFullPathName(); }))
        << bridge.output();
    ASSERT_TRUE (bridge.printsLine (startsWith ("input: OSC, listening on UDP port 8888"))) << bridge.output();
    ASSERT_TRUE (waitUntil ([&] { sendSample ("1", "0", "0", "0"); return sink.count() > 0; })) << bridge.output();
    EXPECT_EQ (sink.messages()[0].address, "/ypr");
    bridge.sendSignal (SIGTERM);
    ASSERT_TRUE (bridge.ends());

    const auto saved = SettingsStore::fromProperties (SettingsStore::readFile (settingsFile()));
    EXPECT_TRUE (SettingsStore::shouldRestore (SettingsStore::readFile (settingsFile())));
    EXPECT_TRUE (saved.combinedOscActive);
    EXPECT_EQ (saved.combinedOscAddress, "/ypr");
    EXPECT_EQ (saved.ipAddress, "127.0.0.1");
    EXPECT_EQ (saved.portNumber, port);
    EXPECT_EQ (saved.inputSource, "osc");

    // The next start takes it from the file; an option without --save leaves the file as it is.
    const auto before = settingsFile().loadFileAsString();
    ASSERT_TRUE (bridge.start ({ "--host", "127.0.0.2" }));
    EXPECT_TRUE (bridge.printsLine ([&] (const juce::String& line) { return line == "settings: " + settingsFile().getFullPathName(); }))
        << bridge.output();
    EXPECT_TRUE (bridge.printsLine (startsWith ("output: sending to 127.0.0.2:" + port))) << bridge.output();
    bridge.sendSignal (SIGTERM);
    ASSERT_TRUE (bridge.ends());
    EXPECT_EQ (bridge.exitCode(), 0);
    EXPECT_EQ (settingsFile().loadFileAsString(), before);
}

TEST_F (BridgeProgram, APortHeldByAnotherProgramIsTriedAgainUntilItIsFree)
{
    TestSupport::OscSink sink;
    auto holder = std::make_unique<juce::DatagramSocket> (false);
    ASSERT_TRUE (holder->bindToPort (8888));

    ProgramWithoutDisplay bridge (program, folder);
    ASSERT_TRUE (bridge.start ({ "--port", juce::String (sink.port()) }));

    const juce::String held ("input: OSC, UDP port 8888 is in use by another program: nothing is received; trying again every 2 s");
    const juce::String got ("input: OSC, has UDP port 8888 now, listening for /bridge/quat");
    ASSERT_TRUE (bridge.printsLine ([&] (const juce::String& line) { return line == held; })) << bridge.output();

    // The rate line comes after 5 s, two tries later: the port is still held.
    ASSERT_TRUE (bridge.printsLine (startsWith ("rate: "))) << bridge.output();
    EXPECT_FALSE (bridge.lines().contains (got));

    holder.reset();
    ASSERT_TRUE (bridge.printsLine ([&] (const juce::String& line) { return line == got; })) << bridge.output();
    ASSERT_TRUE (waitUntil ([&] { sendSample ("1", "0", "0", "0"); return sink.count() > 0; })) << bridge.output();
    EXPECT_EQ (sink.messages()[0].address, "/SceneRotator/quaternions");

    bridge.sendSignal (SIGTERM);
    ASSERT_TRUE (bridge.ends());
    EXPECT_EQ (bridge.exitCode(), 0) << bridge.output();

    int heldCount = 0, gotCount = 0;

    for (const auto& line : bridge.lines())
    {
        heldCount += line == held ? 1 : 0;
        gotCount += line == got ? 1 : 0;
    }

    EXPECT_EQ (heldCount, 1) << bridge.output();
    EXPECT_EQ (gotCount, 1) << bridge.output();
}

TEST_F (BridgeProgram, SaveLosesNothing)
{
    ProgramWithoutDisplay bridge (program, folder);

    // A file that cannot be written: said, exit 1, nothing runs.
    ASSERT_TRUE (runToEnd (bridge, { "--settings", "/proc/vantorel/none.conf", "--save" }));
    EXPECT_EQ (bridge.exitCode(), 1) << bridge.output();
    EXPECT_TRUE (bridge.output().contains ("settings not saved: ")) << bridge.output();
    EXPECT_TRUE (bridge.output().contains ("(/proc/vantorel/none.conf)")) << bridge.output();
    EXPECT_FALSE (bridge.output().contains ("input:")) << bridge.output();

    // A settings file broken by a hand edit is someone's work: its bytes stay, in
    // the file or in a copy kept beside it.
    const juce::String broken ("<PROPERTIES><VALUE name=\"ipAddress\" val=\"studio\"/><VALUE name=\"loadSett");
    ASSERT_TRUE (settingsFile().replaceWithText (broken));
    ASSERT_TRUE (bridge.start ({ "--port", "9000", "--save" }));
    bridge.ends (5000);

    if (! bridge.hasExited())
    {
        bridge.sendSignal (SIGTERM);
        ASSERT_TRUE (bridge.ends());
    }

    bool kept = settingsFile().loadFileAsString() == broken;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, juce::String (SettingsStore::fileName) + ".*"))
        kept = kept || file.loadFileAsString() == broken;

    EXPECT_TRUE (kept) << bridge.output();
}

TEST_F (BridgeProgram, MotionFlagsShowInTheMotionLineAndSaveKeepsThem)
{
    ProgramWithoutDisplay bridge (program, folder);
    const juce::String motion ("motion: smoothing light, drift pull 15 degrees / 120 s, prediction 40 ms, rate limit 30/s");

    ASSERT_TRUE (bridge.start ({ "--smoothing", "light", "--drift-time-constant", "120", "--rate-limit", "30", "--prediction", "40",
                                 "--save" }));
    ASSERT_TRUE (bridge.printsLine ([&] (const juce::String& line) { return line == motion; })) << bridge.output();
    bridge.sendSignal (SIGTERM);
    ASSERT_TRUE (bridge.ends());

    const auto saved = SettingsStore::fromProperties (SettingsStore::readFile (settingsFile()));
    EXPECT_EQ (saved.smoothing, SmoothingStrength::light);
    EXPECT_TRUE (saved.driftPull);
    EXPECT_EQ (saved.driftTimeConstant, "120");
    EXPECT_EQ (saved.sendRateLimit, "30");
    EXPECT_EQ (saved.prediction, "40");

    // From the file at the next start; flags without --save are this run's only.
    const auto before = settingsFile().loadFileAsString();
    ASSERT_TRUE (bridge.start());
    ASSERT_TRUE (bridge.printsLine ([&] (const juce::String& line) { return line == motion; })) << bridge.output();
    bridge.sendSignal (SIGTERM);
    ASSERT_TRUE (bridge.ends());

    ASSERT_TRUE (bridge.start ({ "--smoothing", "off", "--drift-pull", "off", "--rate-limit", "0", "--prediction", "0" }));
    ASSERT_TRUE (bridge.printsLine ([] (const juce::String& line) { return line == "motion: all off"; })) << bridge.output();
    bridge.sendSignal (SIGTERM);
    ASSERT_TRUE (bridge.ends());
    EXPECT_EQ (settingsFile().loadFileAsString(), before);

    // A value it cannot use: named, exit 2, nothing runs.
    ASSERT_TRUE (runToEnd (bridge, { "--drift-window", "200", "--save" }));
    EXPECT_EQ (bridge.exitCode(), 2);
    EXPECT_TRUE (bridge.lines()[0].contains ("--drift-window 200: not an angle in degrees, 1 to 90")) << bridge.output();
    EXPECT_EQ (settingsFile().loadFileAsString(), before);
}

TEST_F (BridgeProgram, CalibrateWalksThroughTheStepsAndKeepsTheMountingOnYes)
{
    ProgramWithoutDisplay bridge (program, folder);
    calibrate (bridge, "y\n", 20.0);
    EXPECT_EQ (bridge.exitCode(), 0) << bridge.output();

    // The calibration's lines in order (a rate line may come between them).
    juce::StringArray steps;

    for (const auto& line : bridge.lines())
        if (line.startsWith ("calibration: ") || line.startsWith ("mounting saved"))
            steps.add (line);

    ASSERT_EQ (steps.size(), 5) << bridge.output();
    EXPECT_EQ (steps[0], "calibration: Look straight ahead and hold still");
    EXPECT_EQ (steps[1], "calibration: Nod slowly down and back up");
    EXPECT_EQ (steps[3], "calibration: keep this mounting? (y/n)");
    EXPECT_EQ (steps[4], "mounting saved to " + settingsFile().getFullPathName());

    // The clip undone, whatever the tracker's heading; said as it was found.
    const auto saved = SettingsStore::fromProperties (SettingsStore::readFile (settingsFile()));
    const auto mounting = EngineSettings::readMounting (saved.mountingRotation);
    ASSERT_TRUE (mounting.has_value()) << saved.mountingRotation;
    const auto expected = CalibrationPlayer::expectedMounting();
    const auto dot = std::abs (mounting->w * expected.w + mounting->x * expected.x + mounting->y * expected.y + mounting->z * expected.z);
    EXPECT_GT (dot, std::cos (juce::degreesToRadians (1.0) / 2.0)) << saved.mountingRotation;
    EXPECT_EQ (steps[2], "calibration: " + MountingCalibration::describe (*mounting));

    // Only the mounting is written: --port was this run's, the rest a first start's.
    EXPECT_EQ (saved.portNumber, "8000");
    EXPECT_EQ (saved.inputSource, "osc");

    // The next start applies it.
    ASSERT_TRUE (bridge.start());
    ASSERT_TRUE (bridge.printsLine (startsWith ("motion: mounting sensor turned 45 degrees about the left-right axis")))
        << bridge.output();
    bridge.sendSignal (SIGTERM);
    ASSERT_TRUE (bridge.ends());
}

TEST_F (BridgeProgram, ACalibrationRefusedOrNotKeptSavesNothing)
{
    ProgramWithoutDisplay bridge (program, folder);

    // Too small a nod: the reason, and no question.
    calibrate (bridge, "y\n", 5.0);
    EXPECT_EQ (bridge.exitCode(), 3) << bridge.output();
    EXPECT_TRUE (bridge.lines().contains ("calibration: refused: nod further")) << bridge.output();
    EXPECT_FALSE (bridge.output().contains ("keep this mounting?")) << bridge.output();
    EXPECT_FALSE (settingsFile().exists());

    // Input that ends without an answer is a no.
    calibrate (bridge, "", 20.0);
    EXPECT_EQ (bridge.exitCode(), 3) << bridge.output();
    EXPECT_TRUE (bridge.lines().contains ("calibration: keep this mounting? (y/n)")) << bridge.output();
    EXPECT_TRUE (bridge.lines().contains ("calibration: not kept; nothing is saved")) << bridge.output();
    EXPECT_FALSE (settingsFile().exists());

    // Without an input there is nothing to calibrate with: said before anything runs.
    ASSERT_TRUE (settingsFile().replaceWithText (R"(<PROPERTIES><VALUE name="inputSource" val="none"/>)"
                                                 R"(<VALUE name="loadSettingsFile" val="1"/></PROPERTIES>)"));
    const auto before = settingsFile().loadFileAsString();
    ASSERT_TRUE (runToEnd (bridge, { "--calibrate" }));
    EXPECT_EQ (bridge.exitCode(), 2) << bridge.output();
    EXPECT_TRUE (bridge.output().contains ("--calibrate needs the tracker's input")) << bridge.output();
    EXPECT_FALSE (bridge.output().contains ("calibration:")) << bridge.output();
    EXPECT_EQ (settingsFile().loadFileAsString(), before);
}
