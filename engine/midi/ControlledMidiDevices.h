#pragma once

#include "engine/midi/MidiDevices.h"

#include <juce_events/juce_events.h>

#include <map>
#include <mutex>
#include <thread>

/**
    MIDI devices a test drives from outside the program, for the end-to-end tests of
    the built programs: compiled only into a build configured with VANTOREL_TEST_MIDI,
    never into a release. The test writes lines into a FIFO (VANTOREL_TEST_MIDI_CONTROL),
    fields separated by '|':

        plug|NAME          a device with an input and an output of that name appears
        unplug|NAME        it goes away
        send|NAME|F0 00 .. its input sends these bytes (hexadecimal)

    and reads what the program sent to the outputs, one line a message, "NAME|F0 00 ..",
    from the file VANTOREL_TEST_MIDI_SENT (appended to, flushed at every message).

    Threads: the FIFO is read on a thread of its own, which stands in for the system's
    MIDI thread: it delivers an open input's bytes. Listing, opening and the change
    callback are the message thread's; a timer there tells of pluggings. lock guards
    the lists, the open inputs and the sent file; the inputs' callbacks run under it,
    so an input's destructor waits for a callback under way, as the seam promises.
*/
class ControlledMidiDevices final : public MidiDevices,
                                    private juce::Timer
{
public:
    /** The devices, when VANTOREL_TEST_MIDI_CONTROL names a FIFO; null otherwise. */
    static std::shared_ptr<ControlledMidiDevices> fromEnvironment();

    ControlledMidiDevices (const juce::String& controlPath, const juce::String& sentPath);
    ~ControlledMidiDevices() override;

    std::vector<PortInfo> listInputs() override;
    std::vector<PortInfo> listOutputs() override;
    std::unique_ptr<Input> openInput (const juce::String& identifier, BytesCallback callback, juce::String& error) override;
    std::unique_ptr<Output> openOutput (const juce::String& identifier, juce::String& error) override;
    void setChangeCallback (std::function<void()> callback) override;

private:
    class OpenInput;
    class OpenOutput;

    void read();
    void command (const juce::String& line);
    void close (const juce::String& identifier);
    bool sent (const juce::String& identifier, const std::uint8_t* bytes, std::size_t size);
    void timerCallback() override;

    std::mutex lock;   // the FIFO's thread and the message thread
    std::vector<PortInfo> inputs, outputs;
    std::map<juce::String, BytesCallback> open;
    int pluggings = 0;
    bool changed = false;
    juce::File sentFile;

    std::function<void()> changeCallback;   // message thread only

    int controlFd = -1, stopPipe[2] { -1, -1 };
    std::thread reader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlledMidiDevices)
};
