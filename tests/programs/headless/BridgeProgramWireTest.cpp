#include "BridgeProgramFixture.h"
#include "support/FreeUdpPort.h"

// What goes over the wire: the datagrams the same samples give, byte for byte,
// and the tracker port that moves the input.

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
    const juce::File recorded (VANTOREL_SOURCE_DIR "/tests/programs/headless/recorded/two-hundred-samples.datagrams");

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

    // A first start: its line names the ports the options give, not the first start's own.
    ASSERT_TRUE (bridge.printsLine ([&] (const juce::String& line)
    {
        return line.endsWith ("with the options given: preset 1 (IEM SceneRotator (quaternion)), sending to 127.0.0.1:"
                              + juce::String (sink.port()) + ", OSC input on UDP port " + chosen);
    })) << bridge.output();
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

TEST_F (BridgeProgram, ABadSendersListOrInterfaceIsRefusedWithItsReason)
{
    ProgramWithoutDisplay bridge (program, folder);

    const struct
    {
        const char* option;
        const char* value;
        const char* error;
    } cases[] = {
        { "--tracker-from", "10.0.0.1/33",
          "--tracker-from 10.0.0.1/33: not a list of hosts or networks (10.0.0.1/33: a prefix of 0 to 32 bits)" },
        { "--tracker-from", "192.168.1.0/24, phone!",
          "--tracker-from 192.168.1.0/24, phone!: not a list of hosts or networks (phone!: not an address, a network or a host name)" },
        { "--tracker-from", "10.0.0.1 10.0.0.2",
          "--tracker-from 10.0.0.1 10.0.0.2: not a list of hosts or networks (10.0.0.1 10.0.0.2: separate the entries with commas)" },
        { "--tracker-from", "fd00::zz",
          "--tracker-from fd00::zz: not a list of hosts or networks (fd00::zz: not an IPv6 address)" },
        { "--tracker-listen-on", "eth0", "--tracker-listen-on eth0: not all or loopback" },
        { "--tracker-listen-on", "", "--tracker-listen-on \"\": not all or loopback" },
    };

    for (const auto& c : cases)
        expectRefused (bridge, c.option, c.value, c.error);

    EXPECT_FALSE (settingsFile().exists());

    ASSERT_TRUE (runToEnd (bridge, { "--help" }));
    EXPECT_TRUE (bridge.output().contains ("  --tracker-listen-on all|loopback\n")) << bridge.output();
    EXPECT_TRUE (bridge.output().contains ("  --tracker-from LIST  take the tracker's datagrams only from these senders:\n"))
        << bridge.output();
}

TEST_F (BridgeProgram, TheTrackersOwnFormFromItsFlagsIsReadAndABadFieldIsRefusedWithItsReason)
{
    ProgramWithoutDisplay bridge (program, folder);

    const struct
    {
        const char* option;
        const char* value;
        const char* error;
    } cases[] = {
        { "--tracker-address", "head/q",
          "--tracker-address head/q: not an OSC address pattern (address \"head/q\" does not begin with \"/\")" },
        { "--tracker-arguments", "yaw, yaw, roll",
          "--tracker-arguments yaw, yaw, roll: not a quaternion's order or three angles "
          "(angles \"yaw, yaw, roll\" name yaw twice)" },
        { "--tracker-unit", "grads", "--tracker-unit grads: not degrees or radians" },
        { "--tracker-world-axes", "y, x, z",
          "--tracker-world-axes y, x, z: not three axes (\"y, x, z\" is a mirror, not a turn (change the sign of one axis))" },
        { "--tracker-body-axes", "x, y",
          "--tracker-body-axes x, y: not three axes (\"x, y\" is not three axes such as \"x, y, z\")" },
    };

    for (const auto& c : cases)
        expectRefused (bridge, c.option, c.value, c.error);

    EXPECT_FALSE (settingsFile().exists());

    // Good ones: a quaternion sent z, w, y, x at an address of the user's own moves the head.
    TestSupport::OscSink sink;
    const auto port = TestSupport::freeUdpPort();
    ASSERT_GT (port, 0);
    ASSERT_TRUE (bridge.start ({ "--port", juce::String (sink.port()), "--tracker-port", juce::String (port),
                                 "--tracker-address", "/my/*/head", "--tracker-arguments", "z, w, y, x" }));
    ASSERT_TRUE (bridge.printsLine (startsWith ("input: OSC, listening on UDP port " + juce::String (port))))
        << bridge.output();

    juce::OSCSender app;
    ASSERT_TRUE (app.connect ("127.0.0.1", port));
    ASSERT_TRUE (waitUntil ([&]
    {
        app.send (juce::OSCMessage ("/my/7/head", 0.0f, 1.0f, 0.0f, 0.0f));
        return sink.count() > 0;
    })) << bridge.output();

    ASSERT_TRUE (bridge.printsLine ([&] (const juce::String& line)
    {
        return line.endsWith ("; reading custom's messages");
    })) << bridge.output();

    bridge.sendSignal (SIGTERM);
    ASSERT_TRUE (bridge.ends());
    EXPECT_EQ (bridge.exitCode(), 0) << bridge.output();
}

TEST_F (BridgeProgram, OnLoopbackItTakesOnlyTheListedSenderAndCountsTheOthers)
{
    TestSupport::OscSink sink;
    const auto port = TestSupport::freeUdpPort();
    ASSERT_GT (port, 0);
    const auto portText = juce::String (port);

    ProgramWithoutDisplay bridge (program, folder);
    ASSERT_TRUE (bridge.start ({ "--port", juce::String (sink.port()), "--tracker-port", portText,
                                 "--tracker-listen-on", "loopback", "--tracker-from", "127.0.0.2" }));
    ASSERT_TRUE (bridge.printsLine ([&] (const juce::String& line)
    {
        return line == "input: OSC, listening on UDP port 127.0.0.1:" + portText + " for /bridge/quat";
    })) << bridge.output();
    EXPECT_TRUE (bridge.lines().contains ("trackerFrom: the tracker's datagrams are taken only from 127.0.0.2; "
                                          "others are counted as from elsewhere")) << bridge.output();

    // A quaternion with its w first, as /bridge/quat takes it.
    const auto quat = [] (float w, float x, float y, float z)
    {
        juce::MemoryOutputStream out;
        out.write ("/bridge/quat\0\0\0\0,ffff\0\0\0", 24);

        for (const auto v : { w, x, y, z })
            out.writeFloatBigEndian (v);

        return out.getMemoryBlock();
    };

    // From 127.0.0.1, not listed: never read. Then from 127.0.0.2, which is: the first
    // thing the receiver gets is its straight ahead.
    juce::DatagramSocket other (false), listed (false);
    ASSERT_TRUE (other.bindToPort (0, "127.0.0.1") && listed.bindToPort (0, "127.0.0.2"));
    const auto turned = quat (0.0f, 1.0f, 0.0f, 0.0f), ahead = quat (1.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_EQ (other.write ("127.0.0.1", port, turned.getData(), (int) turned.getSize()), (int) turned.getSize());
    ASSERT_EQ (listed.write ("127.0.0.1", port, ahead.getData(), (int) ahead.getSize()), (int) ahead.getSize());
    ASSERT_TRUE (waitUntil ([&] { return sink.count() > 0; })) << bridge.output();
    ASSERT_FALSE (sink.messages()[0].values.empty());
    EXPECT_FLOAT_EQ (sink.messages()[0].values[0], 1.0f) << "the sender not listed was read";

    ASSERT_TRUE (bridge.printsLine ([&] (const juce::String& line)
    {
        return line.startsWith ("rate: ") && line.contains (", from elsewhere: ")
            && line.contains (" in the last second, 1 since the input started, last sample");
    })) << bridge.output();

    bridge.sendSignal (SIGTERM);
    ASSERT_TRUE (bridge.ends());
    EXPECT_EQ (bridge.exitCode(), 0) << bridge.output();
}
