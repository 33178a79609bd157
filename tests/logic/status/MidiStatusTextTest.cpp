// A MIDI head tracker's state in the title bar and the bridge's lines: the serial
// port's words, with the device's own name, and the rate once it is connected.

#include "logic/status/EngineStatus.h"

#include <gtest/gtest.h>

namespace
{
using State = SerialReconnect::State;
using StatusText::Tone;

EngineStatus midiIn (State state, const juce::String& reason = {}, bool hadSample = false, double silent = 0.0,
                     double rate = 0.0)
{
    EngineStatus s;
    s.input = EngineStatus::Input::midi;
    s.midi = state;
    s.midiDevice = "Head Tracker";
    s.midiReason = reason;
    s.activity.hadSample = hadSample;
    s.activity.secondsSinceSample = silent;
    s.activity.samplesPerSecond = rate;
    return s;
}
} // namespace

TEST (MidiStatusText, InTheTitleBarAsASerialPortIs)
{
    const struct
    {
        const char* what;
        EngineStatus status;
        const char* text;
        Tone tone;
    } cases[] = {
        { "opened, nothing yet", midiIn (State::connected, {}, false, 1.0), "connected", Tone::fine },
        { "never sent", midiIn (State::connected, {}, false, 3.0), "no data for 3 s", Tone::attention },
        { "went quiet", midiIn (State::connected, {}, true, 4.5, 0.0), "no data for 4 s", Tone::attention },
        { "streaming", midiIn (State::connected, {}, true, 0.01, 99.7), "100 Hz", Tone::fine },
        { "opening", midiIn (State::opening), "opening Head Tracker", Tone::fine },
        { "not there", midiIn (State::refused), "device not found", Tone::attention },
        { "refused", midiIn (State::refused, "in use by another program"), "refused: in use by another program",
          Tone::attention },
        { "lost", midiIn (State::lost), "lost: waiting for Head Tracker", Tone::attention },
        { "resumed at start", midiIn (State::waiting), "waiting for Head Tracker", Tone::attention },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto shown = StatusText::input (c.status);
        EXPECT_EQ (shown.text, c.text);
        EXPECT_EQ (shown.tone, c.tone);
    }
}

TEST (MidiStatusText, InTheBridgesLines)
{
    auto switchedOn = midiIn (State::connected, {}, true, 0.0, 100.0);
    switchedOn.midiSwitchedOn = true;

    const struct
    {
        const char* what;
        EngineStatus status;
        const char* line;
    } cases[] = {
        { "connected", midiIn (State::connected, {}, true, 0.0, 100.0), "input: MIDI, connected to Head Tracker" },
        { "an HT1", switchedOn, "input: MIDI, connected to Head Tracker; HT1 switched on" },
        { "silent", midiIn (State::connected, {}, true, 5.0),
          "input: MIDI, connected to Head Tracker; no data for 3 s or more" },
        { "opening", midiIn (State::opening), "input: MIDI, opening Head Tracker" },
        { "not there", midiIn (State::refused), "input: MIDI, Head Tracker not found" },
        { "refused", midiIn (State::refused, "in use"), "input: MIDI, Head Tracker refused: in use" },
        { "lost", midiIn (State::lost), "input: MIDI, lost: waiting for Head Tracker; reopened as soon as it is back" },
        { "waiting", midiIn (State::waiting), "input: MIDI, waiting for Head Tracker" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (StatusText::inputLine (c.status), c.line);
    }
}
