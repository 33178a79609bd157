#pragma once

#include "logic/config/EngineSettings.h"
#include "logic/config/SettingsStore.h"
#include "CalibrationPlayer.h"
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

    /** The bridge run with one flag given a value it refuses, and --save: exit 2 with
        the reason as its first line, before any input starts. */
    void expectRefused (ProgramWithoutDisplay& bridge, const char* option, const char* value, const char* error)
    {
        SCOPED_TRACE (error);
        ASSERT_TRUE (runToEnd (bridge, { option, value, "--save" }));
        EXPECT_EQ (bridge.exitCode(), 2) << bridge.output();
        EXPECT_EQ (bridge.lines()[0], "vantorel-bridge: " + juce::String (error)) << bridge.output();
        EXPECT_FALSE (bridge.output().contains ("input:")) << bridge.output();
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
