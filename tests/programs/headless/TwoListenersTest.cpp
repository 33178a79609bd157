#include "support/CannotRun.h"
#include "support/FreshFolder.h"
#include "support/IsolatedNetwork.h"
#include "support/OscSink.h"
#include "support/ProgramWithoutDisplay.h"

#include <juce_osc/juce_osc.h>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

using TestSupport::ProgramWithoutDisplay;
using TestSupport::waitUntil;

// Two listeners on one machine, a bridge each, as the systemd unit runs them: one
// settings file each in one folder (standing in for /etc/vantorel), each bridge
// started with --settings alone from a folder of its own. ctest runs these in a
// network namespace of their own, so the fixed tracker ports are the test's.

namespace
{
constexpr int samplesEach = 1000;

/** Sample i's turn, one of its own per sample: -75 to 74.85 degrees. */
float yawOf (int i)                { return -75.0f + 0.15f * (float) i; }

/** Sample i's tilt for one listener: 10 to 29 degrees, on that listener's own side. */
float rollOf (int i, float side)   { return side * (10.0f + (float) (i % 20)); }

/** One listener: a tracker sending to its port, the receiver its bridge sends to,
    and the address that receiver expects (ADM-OSC's listener messages with an index). */
struct Listener
{
    Listener (const juce::String& listenerName, int port, const juce::String& expected, float tiltSide)
        : name (listenerName), trackerPort (port), address (expected), side (tiltSide) {}

    const juce::String name;
    const int trackerPort;
    const juce::String address;
    const float side;
    TestSupport::OscSink receiver;
    juce::OSCSender tracker;
};

/** What one receiver got: which samples, and how many were not its listener's. */
struct Tally
{
    std::vector<int> timesSeen = std::vector<int> (samplesEach, 0);
    int strangers = 0;
    juce::String firstStranger;
};

class TwoListeners : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! TestSupport::inIsolatedNetwork())
            VANTOREL_CANNOT_RUN ("listens on fixed tracker ports: runs only in a network namespace with loopback alone"
                                 " (ctest makes one)");

        ASSERT_TRUE (settingsFolder.createDirectory());

        // Laid out as the package installs it: the presets in share/vantorel.
        const auto presets = folder.getChildFile ("usr/share/vantorel/presets.xml");
        ASSERT_TRUE (program.getParentDirectory().createDirectory());
        ASSERT_TRUE (presets.getParentDirectory().createDirectory());
        ASSERT_TRUE (juce::File (VANTOREL_BRIDGE_PROGRAM).copyFileTo (program));
        ASSERT_TRUE (program.setExecutePermission (true));
        ASSERT_TRUE (juce::File (VANTOREL_SOURCE_DIR "/resources/Resources/presets.xml").copyFileTo (presets));
    }

    void TearDown() override   { folder.deleteRecursively(); }

    juce::File settingsOf (const Listener& listener) const
    {
        return settingsFolder.getChildFile (listener.name + ".conf");
    }

    static auto startsWith (const juce::String& start)
    {
        return [start] (const juce::String& line) { return line.startsWith (start); };
    }

    /** As README.md sets a listener up: --save with its tracker port, ADM-OSC's
        preset and its receiver; then, in the file, the address its receiver expects. */
    void setUp (Listener& listener)
    {
        ProgramWithoutDisplay bridge (program, folder.getChildFile (listener.name + "-save"));
        ASSERT_TRUE (bridge.start ({ "--settings", settingsOf (listener).getFullPathName(), "--input", "osc",
                                     "--tracker-port", juce::String (listener.trackerPort), "--preset", "6",
                                     "--host", "127.0.0.1", "--port", juce::String (listener.receiver.port()),
                                     "--save" }));
        ASSERT_TRUE (bridge.printsLine (startsWith ("settings saved to " + settingsOf (listener).getFullPathName())))
            << bridge.output();
        bridge.sendSignal (SIGTERM);
        ASSERT_TRUE (bridge.ends()) << bridge.output();
        ASSERT_EQ (bridge.exitCode(), 0) << bridge.output();

        const auto text = settingsOf (listener).loadFileAsString();
        const juce::String presetsAddress ("val=\"/adm/lis/ypr\"");
        ASSERT_TRUE (text.contains (presetsAddress)) << text;
        const auto edited = text.replace (presetsAddress, "val=\"" + listener.address + "\"");
        ASSERT_TRUE (settingsOf (listener).replaceWithData (edited.toRawUTF8(), edited.getNumBytesAsUTF8()));

        ASSERT_TRUE (listener.tracker.connect ("127.0.0.1", listener.trackerPort));
    }

    /** Starts a listener's bridge as the unit does, with --settings alone, and waits
        until it listens on its tracker port and sends to its receiver. */
    void startBridge (ProgramWithoutDisplay& bridge, const Listener& listener)
    {
        ASSERT_TRUE (bridge.start ({ "--settings", settingsOf (listener).getFullPathName() }));
        ASSERT_TRUE (bridge.printsLine (startsWith ("input: OSC, listening on UDP port " + juce::String (listener.trackerPort))))
            << bridge.output();
        ASSERT_TRUE (bridge.printsLine (startsWith ("output: sending to 127.0.0.1:" + juce::String (listener.receiver.port()))))
            << bridge.output();
    }

    /** Which of a listener's samples its receiver got, and what else. ADM-OSC's
        preset sends yaw turned the other way, pitch and roll as they are. */
    static Tally tally (const Listener& listener)
    {
        Tally seen;

        for (const auto& message : listener.receiver.messages())
        {
            const auto stranger = [&]
            {
                if (seen.strangers++ == 0)
                    seen.firstStranger = message.address + " " + message.typeTags;

                for (const auto value : message.values)
                    seen.firstStranger << " " << value;
            };

            if (message.address != listener.address || message.values.size() != 3)
            {
                stranger();
                continue;
            }

            const auto yaw = -message.values[0], roll = message.values[2];
            const auto i = (int) std::lround ((yaw - yawOf (0)) / 0.15f);

            if (i < 0 || i >= samplesEach || std::abs (yaw - yawOf (i)) > 0.01f
                || std::abs (message.values[1]) > 0.01f || std::abs (roll - rollOf (i, listener.side)) > 0.01f)
            {
                stranger();
                continue;
            }

            ++seen.timesSeen[(size_t) i];
        }

        return seen;
    }

    const juce::File folder { TestSupport::createFreshFolder ("vantorel-listeners") };
    const juce::File settingsFolder { folder.getChildFile ("etc-vantorel") };
    const juce::File program { folder.getChildFile ("usr/bin/vantorel-bridge") };
    Listener alice { "alice", 9001, "/adm/lis/1/ypr", 1.0f };
    Listener bob { "bob", 9002, "/adm/lis/2/ypr", -1.0f };
};
} // namespace

TEST_F (TwoListeners, EachBridgeTakesItsOwnTrackerToItsOwnReceiverAndNothingCrosses)
{
    ASSERT_NO_FATAL_FAILURE (setUp (alice));
    ASSERT_NO_FATAL_FAILURE (setUp (bob));

    juce::MemoryBlock aliceSettings, bobSettings;
    ASSERT_TRUE (settingsOf (alice).loadFileAsData (aliceSettings));
    ASSERT_TRUE (settingsOf (bob).loadFileAsData (bobSettings));
    // The same bytes written again would still be a write: the times tell it.
    const auto aliceWritten = settingsOf (alice).getLastModificationTime();
    const auto bobWritten = settingsOf (bob).getLastModificationTime();

    ProgramWithoutDisplay aliceBridge (program, folder.getChildFile ("alice-run"));
    ProgramWithoutDisplay bobBridge (program, folder.getChildFile ("bob-run"));
    ASSERT_NO_FATAL_FAILURE (startBridge (aliceBridge, alice));
    ASSERT_NO_FATAL_FAILURE (startBridge (bobBridge, bob));

    // Both trackers at once, sample for sample. A few samples in flight at most:
    // the receivers' counts are waited for, so a burst is never lost to a buffer.
    for (int i = 0; i < samplesEach; ++i)
    {
        ASSERT_TRUE (waitUntil ([&] { return alice.receiver.count() + 32 > (size_t) i && bob.receiver.count() + 32 > (size_t) i; },
                                20000, 1))
            << "before sample " << i << ": alice's receiver has " << alice.receiver.count() << ", bob's "
            << bob.receiver.count() << "\n" << aliceBridge.output() << bobBridge.output();

        for (auto* listener : { &alice, &bob })
            ASSERT_TRUE (listener->tracker.send ("/bridge/ypr", yawOf (i), 0.0f, rollOf (i, listener->side)));
    }

    // Each bridge reads its tracker in order, so its last sample at its receiver
    // means every earlier one of that tracker has been bridged, wherever it went.
    const auto hasLast = [] (const Listener& listener) { return tally (listener).timesSeen.back() > 0; };
    ASSERT_TRUE (waitUntil ([&] { return hasLast (alice) && hasLast (bob); }))
        << "alice's receiver has " << alice.receiver.count() << ", bob's " << bob.receiver.count() << "\n"
        << aliceBridge.output() << bobBridge.output();

    for (const auto* listener : { &alice, &bob })
    {
        const auto seen = tally (*listener);
        EXPECT_EQ (seen.strangers, 0) << listener->name << "'s receiver got another's message, first: " << seen.firstStranger;

        int missing = 0, twice = 0;

        for (const auto times : seen.timesSeen)
        {
            missing += times == 0 ? 1 : 0;
            twice += times > 1 ? 1 : 0;
        }

        EXPECT_EQ (missing, 0) << listener->name << "'s samples missing at its receiver";
        EXPECT_EQ (twice, 0) << listener->name << "'s samples arriving more than once";
        EXPECT_EQ (listener->receiver.count(), (size_t) samplesEach) << listener->name;
    }

    for (auto* bridge : { &aliceBridge, &bobBridge })
    {
        bridge->sendSignal (SIGTERM);
        ASSERT_TRUE (bridge->ends()) << bridge->output();
        EXPECT_EQ (bridge->exitCode(), 0) << bridge->output();
    }

    // Neither wrote its settings: only --save does.
    juce::MemoryBlock aliceAfter, bobAfter;
    ASSERT_TRUE (settingsOf (alice).loadFileAsData (aliceAfter));
    ASSERT_TRUE (settingsOf (bob).loadFileAsData (bobAfter));
    EXPECT_TRUE (aliceAfter == aliceSettings) << settingsOf (alice).loadFileAsString();
    EXPECT_TRUE (bobAfter == bobSettings) << settingsOf (bob).loadFileAsString();
    EXPECT_EQ (settingsOf (alice).getLastModificationTime().toMilliseconds(), aliceWritten.toMilliseconds());
    EXPECT_EQ (settingsOf (bob).getLastModificationTime().toMilliseconds(), bobWritten.toMilliseconds());
    EXPECT_EQ (settingsFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

TEST_F (TwoListeners, PresetsBesideTheSettingsFileGivenComeBeforeTheWorkingFolders)
{
    // The working folder holds the project's presets; the settings' folder, one of
    // the listener's own.
    const auto working = folder.getChildFile ("working");
    ASSERT_TRUE (working.createDirectory());
    ASSERT_TRUE (juce::File (VANTOREL_SOURCE_DIR "/resources/Resources/presets.xml").copyFileTo (working.getChildFile ("presets.xml")));
    ASSERT_TRUE (settingsFolder.getChildFile ("presets.xml").replaceWithText (
        "<presets><preset ID=\"12\" name=\"ADM-OSC listener 2\" rpyOscActive=\"1\" rpyOscAddress=\"/adm/lis/2/ypr\"/></presets>"));

    ProgramWithoutDisplay bridge (program, working);
    const auto settings = settingsFolder.getChildFile ("bob.conf").getFullPathName();

    // Given as one argument or two, the settings' folder is where the presets are.
    for (const auto& arguments : { juce::StringArray { "--settings", settings, "--list-presets" },
                                   juce::StringArray { "--list-presets", "--settings=" + settings } })
    {
        ASSERT_TRUE (bridge.start (arguments));
        ASSERT_TRUE (bridge.ends()) << bridge.output();
        EXPECT_EQ (bridge.exitCode(), 0) << bridge.output();
        EXPECT_EQ (bridge.lines()[0], "presets in " + settingsFolder.getChildFile ("presets.xml").getFullPathName() + " (ID, name):")
            << arguments.joinIntoString (" ") << "\n" << bridge.output();
        EXPECT_TRUE (bridge.lines().contains (" 12  ADM-OSC listener 2")) << bridge.output();
    }

    // A preset of that file named by its name: found before the command line is read.
    ASSERT_TRUE (bridge.start ({ "--settings", settings, "--preset", "adm-osc listener 2", "--port", "4001" }));
    ASSERT_TRUE (bridge.printsLine ([] (const juce::String& line) { return line.contains ("/adm/lis/2/ypr"); })) << bridge.output();
    bridge.sendSignal (SIGTERM);
    ASSERT_TRUE (bridge.ends()) << bridge.output();

    // Without --settings, the working folder's, as before.
    ASSERT_TRUE (bridge.start ({ "--list-presets" }));
    ASSERT_TRUE (bridge.ends()) << bridge.output();
    EXPECT_EQ (bridge.lines()[0], "presets in " + working.getChildFile ("presets.xml").getFullPathName() + " (ID, name):")
        << bridge.output();
}
