#include "engine/midi/MidiTrackerInput.h"
#include "logic/input/Ht1Messages.h"

MidiTrackerInput::MidiTrackerInput (MidiDevices& d, Callbacks c, Clock k)
    : devices (d), callbacks (std::move (c)), clock (std::move (k))
{
    devices.setChangeCallback ([this] { portsChanged = true; });
}

MidiTrackerInput::~MidiTrackerInput()
{
    devices.setChangeCallback ({});
    disconnect();
}

MidiTrackerInput::Clock MidiTrackerInput::defaultClock()
{
    return [] { return juce::Time::getMillisecondCounterHiRes(); };
}

juce::StringArray MidiTrackerInput::getDeviceNames()
{
    juce::StringArray names;

    for (const auto& port : devices.listInputs())
        names.add (port.name);

    return names;
}

bool MidiTrackerInput::connect (const juce::String& deviceName, bool keepTrying)
{
    disconnect();

    if (deviceName.isEmpty())
        return false;

    link.start (deviceName, keepTrying);
    open();
    return true;
}

void MidiTrackerInput::disconnect()
{
    close();
    link.stop();
}

void MidiTrackerInput::poll()
{
    const auto now = clock();

    if (portsChanged.exchange (false))
    {
        // A device that went away is lost; one that came back is opened at once,
        // without waiting for the next retry.
        if (input != nullptr && ! isPresent (openIdentifier))
        {
            close();
            link.lost ({}, now);
        }

        if (input == nullptr && (link.getState() == SerialReconnect::State::lost
                                 || link.getState() == SerialReconnect::State::waiting))
            open();
    }
    else if (input == nullptr && link.isAttemptDue (now))
    {
        open();
    }

    std::lock_guard<std::mutex> lock (decodeLock);

    if (! reading)
        return;

    if (const auto quiet = mrHeadTracker.poll (now); quiet.hasSample)
    {
        samples.fetch_add (1, std::memory_order_relaxed);
        lastSampleMs = now;
        hadSample = true;
        callbacks.sampleReceived (quiet.pose);
    }
}

MidiTrackerInput::Status MidiTrackerInput::getStatus() const
{
    Status s;
    s.state = link.getState();
    s.deviceName = link.getPortName();
    s.reason = link.getReason();
    s.hadSample = hadSample.load();
    s.secondsSinceSample = (clock() - (s.hadSample ? lastSampleMs.load() : openedAtMs)) / 1000.0;
    s.samples = samples.load (std::memory_order_relaxed);
    s.dropped = dropped.load (std::memory_order_relaxed);
    s.switchedOn = switchedOn;
    return s;
}

void MidiTrackerInput::open()
{
    const auto now = clock();
    const auto state = link.getState();

    juce::String identifier;

    for (const auto& port : devices.listInputs())
    {
        if (port.name == link.getPortName())
        {
            identifier = port.identifier;
            break;
        }
    }

    if (identifier.isEmpty())
    {
        link.openFailed ({}, now);
        return;
    }

    if (state == SerialReconnect::State::lost || state == SerialReconnect::State::waiting)
        link.openStarted();

    hadSample = false;
    openedAtMs = now;

    {
        std::lock_guard<std::mutex> lock (decodeLock);
        stream.reset();
        mrHeadTracker.reset();
        reading = true;
    }

    juce::String error;
    input = devices.openInput (identifier, [this] (const std::uint8_t* bytes, std::size_t size) { bytesReceived (bytes, size); },
                               error);

    if (input == nullptr)
    {
        {
            std::lock_guard<std::mutex> lock (decodeLock);
            reading = false;
        }

        link.openFailed (error.isNotEmpty() ? error : juce::String ("the system could not open it"), now);
        return;
    }

    openIdentifier = identifier;
    link.opened();

    // The output of the same name is the same device's other half.
    for (const auto& port : devices.listOutputs())
    {
        if (port.name != link.getPortName())
            continue;

        juce::String outputError;
        output = devices.openOutput (port.identifier, outputError);
        break;
    }

    if (output != nullptr)
    {
        const auto switchOn = Ht1Messages::switchOnQuaternionFastest();
        switchedOn = output->send (switchOn.data(), switchOn.size());
    }
}

void MidiTrackerInput::close()
{
    // Stop the decoding first, then close the port outside the lock: closing waits
    // for a callback under way, which may be waiting for the lock.
    {
        std::lock_guard<std::mutex> lock (decodeLock);
        reading = false;
    }

    input.reset();
    output.reset();
    openIdentifier = {};
    switchedOn = false;
}

void MidiTrackerInput::bytesReceived (const std::uint8_t* bytes, std::size_t size)
{
    const auto now = clock();
    std::lock_guard<std::mutex> lock (decodeLock);

    if (! reading)
        return;

    const auto deliver = [this, now] (const Quaternion& pose)
    {
        samples.fetch_add (1, std::memory_order_relaxed);
        lastSampleMs = now;
        hadSample = true;
        callbacks.sampleReceived (pose);
    };

    for (std::size_t i = 0; i < size; ++i)
    {
        const auto event = stream.push (bytes[i]);

        if (const auto ht1 = Ht1Decoder::fromEvent (event); ht1.kind == Ht1Decoder::Result::Kind::sample)
            deliver (ht1.pose);
        else if (ht1.kind == Ht1Decoder::Result::Kind::dropped)
            dropped.fetch_add (1, std::memory_order_relaxed);

        if (const auto mr = mrHeadTracker.fromEvent (event, now); mr.hasSample)
            deliver (mr.pose);
    }
}

bool MidiTrackerInput::isPresent (const juce::String& identifier)
{
    for (const auto& port : devices.listInputs())
        if (port.identifier == identifier)
            return true;

    return false;
}
