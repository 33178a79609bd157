#include "EndToEndFixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace EndToEnd;

// The window program with a MIDI head tracker a test drives (a build with
// VANTOREL_TEST_MIDI, never a release's): the saved MIDI input resumed without a
// click, the HT1 switched on when it appears, its samples sent as any tracker's,
// found again by its name after it went.

namespace
{
class MidiWindowTest : public EndToEndTest
{
protected:
    void TearDown() override
    {
        if (control >= 0)
            ::close (control);

        EndToEndTest::TearDown();
    }

    /** Starts the program with its MIDI devices driven through a FIFO of this test. */
    void startWithControlledMidi()
    {
        const auto path = folder.getChildFile ("midi-control").getFullPathName();
        ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0600), 0);
        control = ::open (path.toRawUTF8(), O_RDWR | O_CLOEXEC);
        ASSERT_GE (control, 0);

        // Only the program started here inherits them.
        ::setenv ("VANTOREL_TEST_MIDI_CONTROL", path.toRawUTF8(), 1);
        ::setenv ("VANTOREL_TEST_MIDI_SENT", sentFile().getFullPathName().toRawUTF8(), 1);
        const auto started = program->start();
        ::unsetenv ("VANTOREL_TEST_MIDI_CONTROL");
        ::unsetenv ("VANTOREL_TEST_MIDI_SENT");
        ASSERT_TRUE (started) << program->output();
    }

    void tell (const juce::String& line) const
    {
        const auto text = (line + "\n").toStdString();
        ASSERT_EQ (::write (control, text.data(), text.size()), (ssize_t) text.size());
    }

    juce::File sentFile() const   { return folder.getChildFile ("midi-sent"); }

    int switchOnsSent() const
    {
        const auto lines = juce::StringArray::fromLines (sentFile().loadFileAsString().trimEnd());
        return lines.size() == 1 && lines[0].isEmpty() ? 0 : (int) std::count (lines.begin(), lines.end(), switchOn);
    }

    /** Sends the tracker's quaternion until the five messages carry it. */
    bool quaternionArrives (OutputListener& listener, const juce::String& bytes, std::vector<float> expected)
    {
        listener.clear();
        return waitFor ([&]
        {
            tell ("send|Head Tracker|" + bytes);
            const auto latest = listener.latest();
            return latest.size() == 5 && latest.at ("/q") == expected;
        }, 30000, 200);
    }

    const juce::String switchOn = "Head Tracker|F0 00 21 42 00 00 28 01 05 03 40 F7";
    int control = -1;
};
} // namespace

TEST_F (MidiWindowTest, TheSavedHt1IsResumedSwitchedOnReadAndFoundAgain)
{
   #if ! VANTOREL_TEST_MIDI
    GTEST_SKIP() << "needs a build configured with VANTOREL_TEST_MIDI=ON (scripts/build does)";
   #endif

    writeSettings ("midi", { { "midiDeviceName", "Head Tracker" } });
    OutputListener listener;
    ASSERT_TRUE (listener.connected);
    startWithControlledMidi();

    tell ("plug|Head Tracker");
    ASSERT_TRUE (waitFor ([&] { return switchOnsSent() == 1; })) << sentFile().loadFileAsString();
    ASSERT_TRUE (quaternionArrives (listener, "F0 00 21 42 40 01 08 00 78 00 08 00 78 00 F7", { 0.5f, -0.5f, 0.5f, -0.5f }))
        << program->output();

    tell ("unplug|Head Tracker");
    tell ("plug|Head Tracker");
    ASSERT_TRUE (waitFor ([&] { return switchOnsSent() == 2; })) << sentFile().loadFileAsString();
    ASSERT_TRUE (quaternionArrives (listener, "F0 00 21 42 40 01 10 00 00 00 00 00 00 00 F7", { 1.0f, 0.0f, 0.0f, 0.0f }))
        << program->output();

    quitAndExpectCleanExit();
    EXPECT_EQ (storedValue ("inputSource"), "midi");
    EXPECT_EQ (storedValue ("midiDeviceName"), "Head Tracker");
}

// No MIDI system at all (no ALSA sequencer here): the window with a saved MIDI input
// opens, waits for the device, keeps it as the input and quits as always.
TEST_F (MidiWindowTest, WithoutAMidiSystemTheSavedMidiInputWaitsAndTheWindowWorksOn)
{
    writeSettings ("midi", { { "midiDeviceName", "Head Tracker" } });
    startAndExpectWindow();
    quitAndExpectCleanExit();
    EXPECT_EQ (storedValue ("inputSource"), "midi");
    EXPECT_FALSE (program->output().contains ("ALSA")) << program->output();
}
