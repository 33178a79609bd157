#include "RunningProgram.h"
#include "support/FreshFolder.h"
#include "support/OscSink.h"
#include "support/ProgramWithoutDisplay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace EndToEnd;

// The headless bridge with a MIDI head tracker: a device a test drives (the build's
// VANTOREL_TEST_MIDI, never a release's), and the system's own MIDI, which these
// machines do not have.

namespace
{
using TestSupport::ProgramWithoutDisplay;

const juce::String ht1 = "Head Tracker";
const juce::String switchOnSent = "Head Tracker|F0 00 21 42 00 00 28 01 05 03 40 F7";
const juce::String halfTurns = "F0 00 21 42 40 01 08 00 78 00 08 00 78 00 F7";   // w 0.5, x -0.5, y 0.5, z -0.5
const juce::String identity = "F0 00 21 42 40 01 10 00 00 00 00 00 00 00 F7";

class MidiBridge : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (control >= 0)
            ::close (control);

        folder.deleteRecursively();
    }

    /** The quaternion, as it comes, to the sink; the MIDI tracker as the input. */
    juce::File writeSettings() const
    {
        juce::XmlElement root ("PROPERTIES");
        const std::pair<const char*, juce::String> values[] = {
            { "quatsOscActive", "1" }, { "quatsOscAddress", "/head/q" }, { "quatsKey", "qW, qX, qY, qZ" },
            { "ipAddress", "127.0.0.1" }, { "portNumber", juce::String (sink.port()) },
            { "inputSource", "midi" }, { "midiDeviceName", ht1 }, { "loadSettingsFile", "1" },
        };

        for (const auto& [name, value] : values)
        {
            auto* element = root.createNewChildElement ("VALUE");
            element->setAttribute ("name", name);
            element->setAttribute ("val", value);
        }

        const auto file = folder.getChildFile ("bridge.conf");
        EXPECT_TRUE (root.writeTo (file));
        return file;
    }

    /** The FIFO the bridge's MIDI devices are driven through, held open by the test. */
    void makeControl (ProgramWithoutDisplay& bridge)
    {
        const auto path = folder.getChildFile ("midi-control").getFullPathName();
        ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0600), 0);
        control = ::open (path.toRawUTF8(), O_RDWR | O_CLOEXEC);
        ASSERT_GE (control, 0);
        bridge.addEnvironment ("VANTOREL_TEST_MIDI_CONTROL=" + path);
        bridge.addEnvironment ("VANTOREL_TEST_MIDI_SENT=" + sentFile().getFullPathName());
    }

    void tell (const juce::String& line) const
    {
        const auto text = (line + "\n").toStdString();
        ASSERT_EQ (::write (control, text.data(), text.size()), (ssize_t) text.size());
    }

    juce::File sentFile() const   { return folder.getChildFile ("midi-sent"); }

    juce::StringArray sent() const   { return juce::StringArray::fromLines (sentFile().loadFileAsString().trimEnd()); }

    static int countOf (ProgramWithoutDisplay& bridge, const juce::String& line)
    {
        const auto lines = bridge.lines();
        return (int) std::count (lines.begin(), lines.end(), line);
    }

    static bool printsAgain (ProgramWithoutDisplay& bridge, const juce::String& line, int times)
    {
        return waitFor ([&] { return countOf (bridge, line) >= times || bridge.hasExited(); }) && countOf (bridge, line) >= times;
    }

    static juce::File bridgeProgram()   { return juce::File (VANTOREL_BRIDGE_PROGRAM); }

    const juce::File folder { TestSupport::createFreshFolder ("vantorel-midi-bridge") };
    TestSupport::OscSink sink;
    int control = -1;
};
} // namespace

TEST_F (MidiBridge, AnHt1IsWaitedForSwitchedOnReadLostAndFoundAgain)
{
   #if ! VANTOREL_TEST_MIDI
    GTEST_SKIP() << "needs a build configured with VANTOREL_TEST_MIDI=ON (scripts/build does)";
   #endif

    folder.createDirectory();
    const auto settings = writeSettings();
    ProgramWithoutDisplay bridge (bridgeProgram(), folder);
    makeControl (bridge);
    ASSERT_TRUE (bridge.start ({ "--settings", settings.getFullPathName() }));

    const juce::String connected = "input: MIDI, connected to Head Tracker; HT1 switched on";
    ASSERT_TRUE (printsAgain (bridge, "input: MIDI, waiting for Head Tracker", 1)) << bridge.output();

    tell ("plug|" + ht1);
    ASSERT_TRUE (printsAgain (bridge, connected, 1)) << bridge.output();
    EXPECT_EQ (sent(), juce::StringArray { switchOnSent });

    tell ("send|" + ht1 + "|" + halfTurns);
    ASSERT_TRUE (TestSupport::pumpUntil ([this] { return sink.count() >= 1; })) << bridge.output();
    EXPECT_EQ (sink.messages()[0].address, "/head/q");
    EXPECT_EQ (sink.messages()[0].values, (std::vector<float> { 0.5f, -0.5f, 0.5f, -0.5f }));

    tell ("unplug|" + ht1);
    ASSERT_TRUE (printsAgain (bridge, "input: MIDI, lost: waiting for Head Tracker; reopened as soon as it is back", 1))
        << bridge.output();

    tell ("plug|" + ht1);
    ASSERT_TRUE (printsAgain (bridge, connected, 2)) << bridge.output();
    EXPECT_EQ (sent(), (juce::StringArray { switchOnSent, switchOnSent }));

    tell ("send|" + ht1 + "|" + identity);
    ASSERT_TRUE (TestSupport::pumpUntil ([this] { return sink.count() >= 2; })) << bridge.output();
    EXPECT_EQ (sink.messages()[1].values, (std::vector<float> { 1.0f, 0.0f, 0.0f, 0.0f }));

    bridge.sendSignal (SIGTERM);
    ASSERT_TRUE (bridge.ends());
    EXPECT_EQ (bridge.exitCode(), 0) << bridge.output();
}

// No MIDI system at all (no ALSA sequencer here): the devices are listed as none, and
// a MIDI input is waited for while the bridge keeps running.
TEST_F (MidiBridge, WithoutAMidiSystemItSaysNoDevicesAndKeepsRunning)
{
    folder.createDirectory();
    ProgramWithoutDisplay lister (bridgeProgram(), folder);
    ASSERT_TRUE (lister.start ({ "--list-ports" }));
    ASSERT_TRUE (lister.ends());
    EXPECT_EQ (lister.exitCode(), 0) << lister.output();
    EXPECT_TRUE (lister.lines().contains ("no MIDI devices")) << lister.output();

    const auto settings = writeSettings();
    ProgramWithoutDisplay bridge (bridgeProgram(), folder);
    ASSERT_TRUE (bridge.start ({ "--settings", settings.getFullPathName() }));
    ASSERT_TRUE (printsAgain (bridge, "input: MIDI, waiting for Head Tracker", 1)) << bridge.output();

    // Still running: it answers a stop as it always does.
    ASSERT_TRUE (bridge.printsLine ([] (const juce::String& line) { return line.startsWith ("output: sending to 127.0.0.1:"); }))
        << bridge.output();
    EXPECT_FALSE (bridge.hasExited());
    bridge.sendSignal (SIGTERM);
    ASSERT_TRUE (bridge.ends());
    EXPECT_EQ (bridge.exitCode(), 0) << bridge.output();
    EXPECT_EQ (bridge.lines()[bridge.lines().size() - 1], "stopped");
    EXPECT_FALSE (bridge.output().contains ("ALSA")) << bridge.output();
}
