#include "RunningProgram.h"
#include "logic/config/EngineSettings.h"
#include "logic/output/OscFormat.h"
#include "support/OscSink.h"
#include "support/FreshFolder.h"
#include "support/ProgramWithoutDisplay.h"

#include <juce_osc/juce_osc.h>

using namespace EndToEnd;

// The programs as they run on a machine without a display: over ssh, on a
// Raspberry Pi, in a studio rack. Neither may need an X server.

namespace
{
using TestSupport::ProgramWithoutDisplay;

class WithoutDisplay : public ::testing::Test
{
protected:
    void TearDown() override   { folder.deleteRecursively(); }

    /** Every message on, with ranges of their own, to the sink. */
    juce::File writeSettings (const juce::String& inputSource) const
    {
        juce::XmlElement root ("PROPERTIES");
        const std::pair<const char*, juce::String> values[] = {
            { "quatsOscActive", "1" },   { "quatsOscAddress", "/head/q" }, { "quatsKey", "qW, -qY, qX, -qZ" },
            { "rollOscActive", "1" },    { "pitchOscActive", "1" },        { "yawOscActive", "1" },
            { "rpyOscActive", "1" },     { "rollOscAddress", "/head/r" },  { "pitchOscAddress", "/head/p" },
            { "yawOscAddress", "/head/y" }, { "rpyOscAddress", "/head/ypr" },
            { "rollOscMin", "-90" },     { "pitchOscMin", "0" },           { "yawOscMin", "-180" },
            { "rollOscMax", "90" },      { "pitchOscMax", "1" },           { "yawOscMax", "180" },
            { "yprOrderCB", "2" },       { "ipAddress", "127.0.0.1" },     { "portNumber", juce::String (sink.port()) },
            { "inputSource", inputSource }, { "loadSettingsFile", "1" },
        };

        for (const auto& [name, value] : values)
        {
            auto* element = root.createNewChildElement ("VALUE");
            element->setAttribute ("name", name);
            element->setAttribute ("val", value);
        }

        const auto file = folder.getChildFile ("bridge.conf");
        folder.createDirectory();
        EXPECT_TRUE (root.writeTo (file));
        return file;
    }

    static juce::File bridgeProgram()   { return juce::File (VANTOREL_BRIDGE_PROGRAM); }

    const juce::File folder { TestSupport::createFreshFolder ("vantorel-headless") };
    TestSupport::OscSink sink;
};

/** The messages the settings above ask for, computed by the same functions the engine uses. */
std::vector<TestSupport::ReceivedMessage> expectedMessages (float w, float x, float y, float z)
{
    Quaternion sample { w, x, y, z };
    Orientation::normalise (sample);
    const auto relative = Orientation::relativeTo ({}, sample);
    const auto angles = Orientation::toEulerAngles (relative);

    juce::Array<int> order, signs;
    EngineSettings::parseQuatsKey ("qW, -qY, qX, -qZ", order, signs);
    const auto q = OscFormat::quaternionArguments (relative, order, signs);
    const auto roll = Orientation::scaleAngle (angles.roll, -90.0f, 90.0f);
    const auto pitch = Orientation::scaleAngle (angles.pitch, 0.0f, 1.0f);
    const auto yaw = Orientation::scaleAngle (angles.yaw, -180.0f, 180.0f);
    const auto rpy = OscFormat::combinedArguments (OscFormat::findCombinedOrder ("ypr"), roll, pitch, yaw);

    return { { "/head/q", { q[0], q[1], q[2], q[3] } },
             { "/head/r", { roll } },
             { "/head/p", { pitch } },
             { "/head/y", { yaw } },
             { "/head/ypr", { rpy[0], rpy[1], rpy[2] } } };
}
} // namespace

TEST_F (WithoutDisplay, TheHeadlessBridgeTakesOscInAndSendsTheConfiguredMessagesExactly)
{
    const auto settings = writeSettings ("osc");
    ProgramWithoutDisplay bridge (bridgeProgram(), folder);
    ASSERT_TRUE (bridge.start ({ "--settings", settings.getFullPathName() }));

    ASSERT_TRUE (bridge.printsLine ([] (const juce::String& line) { return line.startsWith ("input: OSC, listening on UDP port 8888"); }))
        << bridge.output();
    ASSERT_TRUE (bridge.printsLine ([] (const juce::String& line) { return line.startsWith ("output: sending to 127.0.0.1:"); }))
        << bridge.output();

    // A tracker turned about all three axes, sent as a tracker program sends it.
    const float w = 0.8f, x = 0.2f, y = -0.3f, z = 0.4f;
    juce::OSCSender tracker;
    ASSERT_TRUE (tracker.connect ("127.0.0.1", 8888));
    ASSERT_TRUE (tracker.send (juce::OSCAddressPattern ("/bridge/quat"), w, x, y, z));
    ASSERT_TRUE (TestSupport::pumpUntil ([this] { return sink.count() >= 5; })) << bridge.output();

    const auto expected = expectedMessages (w, x, y, z);
    const auto received = sink.messages();
    ASSERT_EQ (received.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (received[i].address, expected[i].address);
        EXPECT_EQ (received[i].values, expected[i].values) << expected[i].address;
    }

    // The rate comes every few seconds while it runs.
    EXPECT_TRUE (bridge.printsLine ([] (const juce::String& line) { return line.startsWith ("rate: "); })) << bridge.output();

    // A service manager's stop: out at once, cleanly.
    bridge.sendSignal (SIGTERM);
    ASSERT_TRUE (waitFor ([&] { return bridge.hasExited(); }, 10000, 20));
    EXPECT_EQ (bridge.exitCode(), 0) << bridge.output();
    EXPECT_EQ (bridge.lines()[bridge.lines().size() - 1], "stopped");
}

TEST_F (WithoutDisplay, TheHeadlessBridgeNamesTheInputPortWhenItIsTaken)
{
    juce::DatagramSocket holder (false);
    ASSERT_TRUE (holder.bindToPort (8888));

    const auto settings = writeSettings ("osc");
    ProgramWithoutDisplay bridge (bridgeProgram(), folder);
    ASSERT_TRUE (bridge.start ({ "--settings", settings.getFullPathName() }));

    EXPECT_TRUE (bridge.printsLine ([] (const juce::String& line)
    {
        return line.startsWith ("input: ") && line.contains ("8888") && line.contains ("in use");
    })) << bridge.output();

    // Ctrl+C in the terminal works the same.
    bridge.sendSignal (SIGINT);
    ASSERT_TRUE (waitFor ([&] { return bridge.hasExited(); }, 10000, 20));
    EXPECT_EQ (bridge.exitCode(), 0) << bridge.output();
}

TEST_F (WithoutDisplay, TheWindowSaysItNeedsADisplayAndNamesTheHeadlessBridge)
{
    ProgramWithoutDisplay window (juce::File (VANTOREL_PROGRAM), folder);
    ASSERT_TRUE (window.start());
    ASSERT_TRUE (waitFor ([&] { return window.hasExited(); }, 20000, 20));

    EXPECT_EQ (window.exitCode(), 2) << "a crash instead of a word: " << window.output();
    EXPECT_TRUE (window.output().contains ("needs a display")) << window.output();
    EXPECT_TRUE (window.output().contains ("vantorel-bridge")) << window.output();
}
