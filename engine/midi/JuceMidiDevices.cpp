#include "engine/midi/JuceMidiDevices.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <mutex>

#if JUCE_LINUX
 #include <alsa/asoundlib.h>
#endif

namespace
{
   #if JUCE_LINUX
    // ALSA's library prints every failure to stderr: with no sequencer (no sound
    // system at all) that would be two lines a listing, twice a second, in the
    // headless bridge's journal. The input's state says what matters instead.
    void quietAlsa (const char*, int, const char*, int, const char*, ...) {}
   #endif
    std::vector<MidiDevices::PortInfo> portsOf (const juce::Array<juce::MidiDeviceInfo>& found)
    {
        std::vector<MidiDevices::PortInfo> ports;

        for (const auto& device : found)
            ports.push_back ({ device.name, device.identifier });

        return ports;
    }

    // Hands JUCE's messages on as bytes. The lock makes closing final: the input's
    // destructor clears the callback under it, so no call is under way or to come
    // once it returns, whatever the system's thread does meanwhile.
    class InputCallback final : public juce::MidiInputCallback
    {
    public:
        explicit InputCallback (MidiDevices::BytesCallback c) : callback (std::move (c)) {}

        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
        {
            std::lock_guard<std::mutex> lock (callbackLock);

            if (callback)
                callback (message.getRawData(), (std::size_t) message.getRawDataSize());
        }

        void stop()
        {
            std::lock_guard<std::mutex> lock (callbackLock);
            callback = nullptr;
        }

    private:
        std::mutex callbackLock;   // JUCE's MIDI thread and the message thread
        MidiDevices::BytesCallback callback;
    };

    class JuceInput final : public MidiDevices::Input
    {
    public:
        explicit JuceInput (MidiDevices::BytesCallback c) : callback (std::move (c)) {}

        ~JuceInput() override
        {
            if (device != nullptr)
                device->stop();

            callback.stop();
            device.reset();
        }

        InputCallback callback;
        std::unique_ptr<juce::MidiInput> device;
    };

    class JuceOutput final : public MidiDevices::Output
    {
    public:
        explicit JuceOutput (std::unique_ptr<juce::MidiOutput> d) : device (std::move (d)) {}

        bool send (const std::uint8_t* bytes, std::size_t size) override
        {
            if (size == 0)
                return false;

            device->sendMessageNow (juce::MidiMessage (bytes, (int) size));
            return true;
        }

    private:
        std::unique_ptr<juce::MidiOutput> device;
    };
}

JuceMidiDevices::JuceMidiDevices()
{
   #if JUCE_LINUX
    snd_lib_error_set_handler (quietAlsa);
   #endif
}

JuceMidiDevices::~JuceMidiDevices()
{
    stopTimer();
}

std::vector<MidiDevices::PortInfo> JuceMidiDevices::listInputs()
{
    return portsOf (juce::MidiInput::getAvailableDevices());
}

std::vector<MidiDevices::PortInfo> JuceMidiDevices::listOutputs()
{
    return portsOf (juce::MidiOutput::getAvailableDevices());
}

std::unique_ptr<MidiDevices::Input> JuceMidiDevices::openInput (const juce::String& identifier, BytesCallback callback,
                                                                juce::String& error)
{
    auto input = std::make_unique<JuceInput> (std::move (callback));
    input->device = juce::MidiInput::openDevice (identifier, &input->callback);

    if (input->device == nullptr)
    {
        error = "the system could not open it";
        return {};
    }

    input->device->start();
    return input;
}

std::unique_ptr<MidiDevices::Output> JuceMidiDevices::openOutput (const juce::String& identifier, juce::String& error)
{
    auto device = juce::MidiOutput::openDevice (identifier);

    if (device == nullptr)
    {
        error = "the system could not open it";
        return {};
    }

    return std::make_unique<JuceOutput> (std::move (device));
}

void JuceMidiDevices::setChangeCallback (std::function<void()> callback)
{
    changed = std::move (callback);

    if (changed)
    {
        lastInputs = listInputs();
        lastOutputs = listOutputs();
        startTimer (listIntervalMs);
    }
    else
    {
        stopTimer();
    }
}

void JuceMidiDevices::timerCallback()
{
    auto inputs = listInputs();
    auto outputs = listOutputs();

    if (inputs == lastInputs && outputs == lastOutputs)
        return;

    lastInputs = std::move (inputs);
    lastOutputs = std::move (outputs);

    if (changed)
        changed();
}
