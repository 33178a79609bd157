#pragma once

#include "engine/midi/MidiDevices.h"

#include <juce_events/juce_events.h>

/**
    The system's MIDI devices through JUCE's MidiInput and MidiOutput (ALSA's
    sequencer on Linux, WinMM on Windows). JUCE 7.0.5 tells nobody when devices come
    or go, so while a change callback is set the lists are read again every
    listIntervalMs on the message thread and compared. With no MIDI system at all
    (no ALSA sequencer) the lists are empty and nothing fails.

    [message thread], but for the inputs' bytes, which come on JUCE's MIDI thread.
*/
class JuceMidiDevices final : public MidiDevices,
                              private juce::Timer
{
public:
    /** How often the lists are compared while someone listens for changes. */
    static constexpr int listIntervalMs = 500;

    /** Quietens ALSA's own error printing, for the whole process (Linux). */
    JuceMidiDevices();
    ~JuceMidiDevices() override;

    std::vector<PortInfo> listInputs() override;
    std::vector<PortInfo> listOutputs() override;
    std::unique_ptr<Input> openInput (const juce::String& identifier, BytesCallback callback, juce::String& error) override;
    std::unique_ptr<Output> openOutput (const juce::String& identifier, juce::String& error) override;
    void setChangeCallback (std::function<void()> callback) override;

private:
    void timerCallback() override;

    std::function<void()> changed;
    std::vector<PortInfo> lastInputs, lastOutputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceMidiDevices)
};
