// The system's MIDI devices through JUCE, with no MIDI system (no ALSA sequencer, as
// on the build machines; Wine, which has none here either): empty lists, nothing
// opened, nothing failing, and the tracker input over them waiting for its device.
// No device is ever opened here: where a MIDI system exists, only the lists are read.

#include "engine/midi/JuceMidiDevices.h"
#include "engine/midi/MidiTrackerInput.h"
#include "logic/status/MidiInputText.h"

#include <gtest/gtest.h>

TEST (JuceMidiDevices, WithoutAMidiSystemListsNothingAndTheInputWaits)
{
   #if JUCE_WINDOWS
    const bool noMidiSystem = juce::WindowsRegistry::keyExists ("HKEY_CURRENT_USER\\Software\\Wine\\");
   #else
    const bool noMidiSystem = ! juce::File ("/dev/snd/seq").exists();
   #endif
    JuceMidiDevices devices;

    const auto inputs = devices.listInputs();
    const auto outputs = devices.listOutputs();

    if (noMidiSystem)
    {
        EXPECT_TRUE (inputs.empty());
        EXPECT_TRUE (outputs.empty());
    }

    // A name no system gives: waited for, never opened.
    const juce::String name = "Vantorel test device that is not there";
    MidiTrackerInput input (devices, { [] (const Quaternion&) { ADD_FAILURE() << "a sample from nowhere"; } });
    ASSERT_TRUE (input.connect (name, true));
    input.poll();

    const auto s = input.getStatus();
    EXPECT_EQ (s.state, SerialReconnect::State::waiting);
    EXPECT_EQ (MidiInputText::input ({ s.state, s.deviceName, s.reason, s.hadSample, s.secondsSinceSample }).text,
               "waiting for " + name);

    if (noMidiSystem)
    {
        EXPECT_TRUE (input.getDeviceNames().isEmpty());
    }

    // The lists are compared on the message thread's timer: a few rounds of it
    // find no change and call nobody.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (3 * JuceMidiDevices::listIntervalMs);
    input.poll();
    EXPECT_EQ (input.getStatus().state, SerialReconnect::State::waiting);
}
