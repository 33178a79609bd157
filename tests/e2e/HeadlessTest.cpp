#include "RunningProgram.h"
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

/** The messages the settings above ask for when the tracker sends (0.8, 0.2, -0.3, 0.4),
    worked out once by hand and by a rotation matrix, not by the program's functions.
    Normalised (divided by sqrt 0.93) it is (0.829561, 0.207390, -0.311086, 0.414781). Its
    matrix (the textbook formula) turns the right ear to (0.4624, 0.5591, 0.6882), the nose
    to (-0.8172, 0.5699, 0.0860) and the crown to (-0.3441, -0.6022, 0.7204): the head is
    tilted left, roll = -asin 0.6882 = -43.4856; turned left, yaw = -atan2 (0.5591, 0.4624)
    = -50.4119; and looks a little up, pitch = atan2 (0.0860, 0.7204) = 6.8090. Roll's
    -90..90 is half the angle, pitch's 0..1 is (angle + 180) / 360, yaw's -180..180 the
    angle itself; "qW, -qY, qX, -qZ" sends w, -y, x, -z; order 2 of the combined message
    is yaw, pitch, roll. */
const std::vector<TestSupport::ReceivedMessage> expectedMessages {
    { "/head/q", { 0.829561f, 0.311086f, 0.207390f, -0.414781f } },
    { "/head/r", { -21.7428f } },
    { "/head/p", { 0.518914f } },
    { "/head/y", { -50.4119f } },
    { "/head/ypr", { -50.4119f, 0.518914f, -21.7428f } },
};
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

    const auto& expected = expectedMessages;
    const auto received = sink.messages();
    ASSERT_EQ (received.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (received[i].address, expected[i].address);
        ASSERT_EQ (received[i].values.size(), expected[i].values.size()) << expected[i].address;

        // The literals carry six figures.
        for (size_t k = 0; k < expected[i].values.size(); ++k)
            EXPECT_NEAR (received[i].values[k], expected[i].values[k], 1e-4f) << expected[i].address << " value " << k;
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
