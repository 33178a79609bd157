#include "logic/config/EngineSettings.h"
#include "logic/config/SettingsStore.h"
#include "headless/CalibrationPlayer.h"
#include "logic/motion/MountingCalibration.h"
#include "support/FreshFolder.h"
#include "support/OscSink.h"
#include "support/ProgramWithoutDisplay.h"
#include "engine/network/UdpSockets.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using TestSupport::ProgramWithoutDisplay;
using TestSupport::waitUntil;

// vantorel-bridge as a person starts it on a machine without a display: a copy of
// the built program with presets.xml in a "Resources" folder beside it (as the
// build and the install keep it), started from its folder (as scripts/run starts
// it), its settings file beside it. Trackers are played by oscsend.

namespace
{
class BridgeProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.isDirectory());
        ASSERT_TRUE (juce::File (VANTOREL_BRIDGE_PROGRAM).copyFileTo (program));
        ASSERT_TRUE (program.setExecutePermission (true));

        const auto presets = folder.getChildFile ("Resources").getChildFile ("presets.xml");
        ASSERT_TRUE (presets.getParentDirectory().createDirectory());
        ASSERT_TRUE (juce::File (VANTOREL_SOURCE_DIR "/resources/Resources/presets.xml").copyFileTo (presets));
    }

    void TearDown() override   { folder.deleteRecursively(); }

    juce::File settingsFile() const   { return folder.getChildFile (SettingsStore::fileName); }

    /** Runs the bridge until it ends by itself (a list, an error); false when it does not. */
    bool runToEnd (ProgramWithoutDisplay& bridge, const juce::StringArray& arguments)
    {
        return bridge.start (arguments) && bridge.ends();
    }

    /** One tracker sample to UDP 8888 (or the port given), as a tracker program sends it. */
    static bool sendSample (const juce::String& w, const juce::String& x, const juce::String& y, const juce::String& z,
                            const juce::String& port = "8888")
    {
        juce::ChildProcess oscsend;
        return oscsend.start (juce::StringArray { "oscsend", "127.0.0.1", port, "/bridge/quat", "ffff", w, x, y, z })
            && oscsend.waitForProcessToFinish (10000) && oscsend.getExitCode() == 0;
    }

    static auto startsWith (const juce::String& start)
    {
        return [start] (const juce::String& line) { return line.startsWith (start); };
    }

    /** The user of a running bridge: samples as a tracker program sends them, at the
        pace the calibration needs (oscsend, a process a sample, would not keep it). */
    CalibrationPlayer player (ProgramWithoutDisplay& bridge)
    {
        tracker.connect ("127.0.0.1", 8888);

        return { [this] (const Quaternion& q) { tracker.send ("/bridge/quat", (float) q.w, (float) q.x, (float) q.y, (float) q.z); },
                 [&bridge] (const juce::String& start)
                 {
                     for (const auto& line : bridge.lines())
                         if (line.startsWith (start))
                             return true;

                     return false;
                 },
                 [] (int ms) { juce::Thread::sleep (ms); } };
    }

    /** Starts --calibrate with this answer on its standard input, and plays a nod. */
    void calibrate (ProgramWithoutDisplay& bridge, const juce::String& answer, double nodDegrees)
    {
        const auto answerFile = folder.getChildFile ("answer.txt");
        ASSERT_TRUE (answerFile.replaceWithText (answer));
        bridge.setStandardInput (answerFile);

        ASSERT_TRUE (bridge.start ({ "--calibrate", "--port", "9999" }));
        ASSERT_TRUE (bridge.printsLine (startsWith ("input: OSC, listening on UDP port 8888"))) << bridge.output();
        ASSERT_TRUE (player (bridge).play (nodDegrees)) << bridge.output();
        ASSERT_TRUE (bridge.ends()) << bridge.output();
    }

    juce::OSCSender tracker;

    const juce::File folder { TestSupport::createFreshFolder ("vantorel-bridge") };
    const juce::File program { folder.getChildFile ("vantorel-bridge") };
};
} // namespace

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
                                "--drift-window DEG", "--drift-time-constant SEC", "--rate-limit N",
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
    const juce::String motion ("motion: smoothing light, drift pull 15 degrees / 120 s, rate limit 30/s");

    ASSERT_TRUE (bridge.start ({ "--smoothing", "light", "--drift-time-constant", "120", "--rate-limit", "30", "--save" }));
    ASSERT_TRUE (bridge.printsLine ([&] (const juce::String& line) { return line == motion; })) << bridge.output();
    bridge.sendSignal (SIGTERM);
    ASSERT_TRUE (bridge.ends());

    const auto saved = SettingsStore::fromProperties (SettingsStore::readFile (settingsFile()));
    EXPECT_EQ (saved.smoothing, SmoothingStrength::light);
    EXPECT_TRUE (saved.driftPull);
    EXPECT_EQ (saved.driftTimeConstant, "120");
    EXPECT_EQ (saved.sendRateLimit, "30");

    // From the file at the next start; flags without --save are this run's only.
    const auto before = settingsFile().loadFileAsString();
    ASSERT_TRUE (bridge.start());
    ASSERT_TRUE (bridge.printsLine ([&] (const juce::String& line) { return line == motion; })) << bridge.output();
    bridge.sendSignal (SIGTERM);
    ASSERT_TRUE (bridge.ends());

    ASSERT_TRUE (bridge.start ({ "--smoothing", "off", "--drift-pull", "off", "--rate-limit", "0" }));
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

namespace
{
/** Every datagram that comes to a loopback port, byte for byte, in arrival order. */
class DatagramRecorder
{
public:
    DatagramRecorder()
    {
        UdpSockets::bindExclusively (socket, 0, "127.0.0.1");
        UdpSockets::setReceiveBufferSize (socket, 4 * 1024 * 1024);
        reader = std::thread ([this] { read(); });
    }

    ~DatagramRecorder()
    {
        stopping = true;
        reader.join();
    }

    int port() const   { return socket.getBoundPort(); }

    std::vector<juce::MemoryBlock> datagrams() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return received;
    }

    size_t count() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return received.size();
    }

private:
    void read()
    {
        char buffer[65536];

        while (! stopping)
        {
            if (socket.waitUntilReady (true, 50) != 1)
                continue;

            const auto size = socket.read (buffer, (int) sizeof (buffer), false);

            if (size > 0)
            {
                const std::lock_guard<std::mutex> lock (mutex);
                received.emplace_back (buffer, (size_t) size);
            }
        }
    }

    juce::DatagramSocket socket { false };
    mutable std::mutex mutex;   // the reader's thread and the test's
    std::vector<juce::MemoryBlock> received;
    std::atomic<bool> stopping { false };
    std::thread reader;
};

/** The datagrams of each destination in turn, each one as its size (4 bytes, big
    endian) and its bytes: what the recorded file holds. */
juce::MemoryBlock recordOf (const std::vector<std::vector<juce::MemoryBlock>>& destinations)
{
    juce::MemoryOutputStream out;

    for (const auto& datagrams : destinations)
    {
        out.writeIntBigEndian ((int) datagrams.size());

        for (const auto& datagram : datagrams)
        {
            out.writeIntBigEndian ((int) datagram.getSize());
            out.write (datagram.getData(), datagram.getSize());
        }
    }

    return out.getMemoryBlock();
}
} // namespace

TEST_F (BridgeProgram, TheSameSamplesGiveTheRecordedDatagramsToTheOutputAndTwoReceivers)
{
    // The datagrams are this program's contract with every receiver in the field: any
    // change of a byte, of the order or of the count is a change a listener hears or a
    // receiver refuses. Set VANTOREL_RECORD_DATAGRAMS=1 to write the record afresh
    // after a change meant to alter them.
    DatagramRecorder main, first, second;

    const auto receivers = "<RECEIVERS><RECEIVER enabled=\"1\" preset=\"4\" host=\"127.0.0.1\" port=\""
                           + juce::String (first.port()) + "\"/><RECEIVER enabled=\"1\" preset=\"5\" host=\"127.0.0.1\" port=\""
                           + juce::String (second.port()) + "\"/></RECEIVERS>";

    // Every message on, in ranges and orders of their own; the input's key swaps axes.
    auto pairs = SettingsStore::toProperties ({});
    const std::pair<const char*, juce::String> settings[] = {
        { "quatsOscActive", "1" }, { "quatsOscAddress", "/head/q" }, { "quatsKey", "qW, -qY, qX, -qZ" },
        { "rollOscActive", "1" }, { "pitchOscActive", "1" }, { "yawOscActive", "1" }, { "rpyOscActive", "1" },
        { "rollOscAddress", "/head/roll" }, { "pitchOscAddress", "/head/pitch" }, { "yawOscAddress", "/head/yaw" },
        { "rpyOscAddress", "/head/ypr" }, { "rollOscMin", "-180" }, { "rollOscMax", "180" },
        { "pitchOscMin", "0" }, { "pitchOscMax", "1" }, { "yawOscMin", "180" }, { "yawOscMax", "-180" },
        { "yprOrderCB", "3" }, { "ipAddress", "127.0.0.1" }, { "portNumber", juce::String (main.port()) },
        { "inputKey", "qW, qX, qZ, -qY" }, { "inputSource", "osc" }, { "receivers", receivers },
    };

    for (const auto& [key, value] : settings)
        pairs.set (key, value);

    ASSERT_TRUE (SettingsStore::writeFile (settingsFile(), pairs).wasOk());

    ProgramWithoutDisplay bridge (program, folder);
    ASSERT_TRUE (bridge.start());
    ASSERT_TRUE (bridge.printsLine (startsWith ("input: OSC, listening on UDP port 8888"))) << bridge.output();

    ASSERT_TRUE (tracker.connect ("127.0.0.1", 8888));

    // 200 samples over every part of the sphere, a Reset half way; each sample's
    // datagrams are awaited before the next goes, so the order is the program's own.
    constexpr int samples = 200;
    size_t expectedMain = 0, expectedEach = 0;

    for (int i = 0; i < samples; ++i)
    {
        // One socket, one reading thread: the Reset is taken between these two samples.
        if (i == samples / 2)
        {
            ASSERT_TRUE (tracker.send ("/bridge/reset"));
        }

        const auto t = (double) i / samples;
        const auto w = (float) std::cos (t * 7.0), x = (float) std::sin (t * 11.0) * 0.8f,
                   y = (float) std::cos (t * 5.0 + 1.0) * 0.6f, z = (float) std::sin (t * 3.0 - 0.5);
        ASSERT_TRUE (tracker.send ("/bridge/quat", w, x, y, z));

        expectedMain += 5;
        ++expectedEach;
        ASSERT_TRUE (waitUntil ([&]
        {
            return main.count() >= expectedMain && first.count() >= expectedEach && second.count() >= expectedEach;
        }, 20000, 1)) << "sample " << i << ": " << main.count() << ", " << first.count() << ", " << second.count()
            << "\n" << bridge.output();
    }

    const auto record = recordOf ({ main.datagrams(), first.datagrams(), second.datagrams() });
    const juce::File recorded (VANTOREL_SOURCE_DIR "/tests/headless/recorded/two-hundred-samples.datagrams");

    // Recording compares nothing: a record checked against itself would pass whatever
    // the program sent.
    if (juce::SystemStats::getEnvironmentVariable ("VANTOREL_RECORD_DATAGRAMS", {}).isNotEmpty())
    {
        ASSERT_TRUE (recorded.getParentDirectory().createDirectory() && recorded.replaceWithData (record.getData(), record.getSize()));
        GTEST_SKIP() << "wrote the record afresh, nothing compared: " << recorded.getFullPathName();
    }

    juce::MemoryBlock expected;
    ASSERT_TRUE (recorded.loadFileAsData (expected)) << recorded.getFullPathName();
    EXPECT_EQ (record.getSize(), expected.getSize());
    EXPECT_TRUE (record == expected) << "the datagrams differ from " << recorded.getFullPathName();
}

TEST_F (BridgeProgram, TrackerPortMovesTheInputOffUdp8888)
{
    TestSupport::OscSink sink;

    // A port nothing holds now, held again by the test until it has seen the bridge wait for it.
    auto holder = std::make_unique<juce::DatagramSocket> (false);
    ASSERT_TRUE (holder->bindToPort (0));
    const auto chosen = juce::String (holder->getBoundPort());

    ProgramWithoutDisplay bridge (program, folder);
    ASSERT_TRUE (bridge.start ({ "--port", juce::String (sink.port()), "--tracker-port", chosen }));
    const auto held = "input: OSC, UDP port " + chosen + " is in use by another program: nothing is received; trying again every 2 s";
    ASSERT_TRUE (bridge.printsLine ([&] (const juce::String& line) { return line == held; })) << bridge.output();
    holder.reset();
    ASSERT_TRUE (bridge.printsLine ([&] (const juce::String& line)
    {
        return line == "input: OSC, has UDP port " + chosen + " now, listening for /bridge/quat";
    })) << bridge.output();

    // 8888 is left free, and the chosen port is bridged.
    juce::DatagramSocket on8888 (false);
    EXPECT_TRUE (on8888.bindToPort (8888)) << bridge.output();
    ASSERT_TRUE (waitUntil ([&] { sendSample ("1", "0", "0", "0", chosen); return sink.count() > 0; })) << bridge.output();
    EXPECT_EQ (sink.messages()[0].address, "/SceneRotator/quaternions");

    bridge.sendSignal (SIGTERM);
    ASSERT_TRUE (bridge.ends());
    EXPECT_EQ (bridge.exitCode(), 0) << bridge.output();
}

TEST_F (BridgeProgram, ABadTrackerPortIsRefusedWithItsRange)
{
    ProgramWithoutDisplay bridge (program, folder);

    // The value as typed, and as the error shows it.
    const std::pair<const char*, const char*> cases[] = {
        { "0", "0" },         { "65536", "65536" },     { "-1", "-1" },       { "+9000", "+9000" },
        { "9000x", "9000x" }, { "80.5", "80.5" },       { " 9000", " 9000" }, { "99999999", "99999999" },
        { "", "\"\"" },
    };

    for (const auto& [bad, shown] : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + bad + "\"");
        ASSERT_TRUE (runToEnd (bridge, { "--tracker-port", bad, "--save" }));
        EXPECT_EQ (bridge.exitCode(), 2) << bridge.output();
        EXPECT_EQ (bridge.lines()[0], "vantorel-bridge: --tracker-port " + juce::String (shown) + ": not a UDP port, 1 to 65535")
            << bridge.output();
        EXPECT_FALSE (bridge.output().contains ("input:")) << bridge.output();
    }

    EXPECT_FALSE (settingsFile().exists());

    ASSERT_TRUE (runToEnd (bridge, { "--help" }));
    EXPECT_TRUE (bridge.output().contains ("  --tracker-port PORT  listen for the tracker on this UDP port (1 to 65535; 8888)\n"))
        << bridge.output();
}

TEST_F (BridgeProgram, AnAppsFormIsReadFromTrackersXmlAndNamedInItsLines)
{
    const auto trackers = folder.getChildFile ("Resources").getChildFile ("trackers.xml");
    ASSERT_TRUE (juce::File (VANTOREL_SOURCE_DIR "/resources/Resources/trackers.xml").copyFileTo (trackers));

    TestSupport::OscSink sink;
    juce::DatagramSocket probe (false);
    ASSERT_TRUE (probe.bindToPort (0));
    const auto chosen = juce::String (probe.getBoundPort());
    probe.shutdown();

    ProgramWithoutDisplay bridge (program, folder);
    ASSERT_TRUE (bridge.start ({ "--port", juce::String (sink.port()), "--tracker-port", chosen }));
    ASSERT_TRUE (bridge.printsLine ([&] (const juce::String& line)
    {
        return line == "trackers: " + trackers.getFullPathName() + ": the forms of ZIG SIM, Sensors2OSC, M1-AirPodOSC";
    })) << bridge.output();

    // Only ZIG SIM's other messages first: the rate line names them.
    juce::OSCSender app;
    ASSERT_TRUE (app.connect ("127.0.0.1", chosen.getIntValue()));
    const juce::String id ("Q7ZK2M9XWB41TD0E");
    const auto deviceInfo = juce::OSCMessage ("/" + id + "/deviceinfo", juce::String ("iPhone"), id, juce::String ("ios"),
                                              juce::String ("17.2"), 1179, 2556);
    ASSERT_TRUE (bridge.printsLine (startsWith ("input: OSC, listening on UDP port " + chosen))) << bridge.output();

    ASSERT_TRUE (waitUntil ([&]
    {
        app.send (deviceInfo);
        app.send (juce::OSCMessage ("/" + id + "/accel", 0.0f, 0.0f, -1.0f));

        for (const auto& line : bridge.lines())
            if (line.startsWith ("rate: ") && line.contains ("(at /" + id + "/deviceinfo, /" + id + "/accel)"))
                return true;

        return false;
    })) << bridge.output();

    // Then its bundles with the quaternion: read, and the input's line names it.
    ASSERT_TRUE (waitUntil ([&]
    {
        juce::OSCBundle bundle;
        bundle.addElement (deviceInfo);
        bundle.addElement (juce::OSCMessage ("/ZIGSIM/" + id + "/quaternion", 0.0f, 0.0f, 0.0f, 1.0f));
        app.send (bundle);
        return sink.count() > 0;
    })) << bridge.output();

    EXPECT_EQ (sink.messages()[0].address, "/SceneRotator/quaternions");
    ASSERT_TRUE (bridge.printsLine ([&] (const juce::String& line)
    {
        return line == "input: OSC, listening on UDP port " + chosen + " for /bridge/quat; reading ZIG SIM's messages";
    })) << bridge.output();

    bridge.sendSignal (SIGTERM);
    ASSERT_TRUE (bridge.ends());
    EXPECT_EQ (bridge.exitCode(), 0) << bridge.output();
}
