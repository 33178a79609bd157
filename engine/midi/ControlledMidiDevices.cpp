#include "engine/midi/ControlledMidiDevices.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>

class ControlledMidiDevices::OpenInput final : public MidiDevices::Input
{
public:
    OpenInput (ControlledMidiDevices& d, juce::String i) : devices (d), identifier (std::move (i)) {}
    ~OpenInput() override   { devices.close (identifier); }

private:
    ControlledMidiDevices& devices;
    const juce::String identifier;
};

class ControlledMidiDevices::OpenOutput final : public MidiDevices::Output
{
public:
    OpenOutput (ControlledMidiDevices& d, juce::String i) : devices (d), identifier (std::move (i)) {}

    bool send (const std::uint8_t* bytes, std::size_t size) override   { return devices.sent (identifier, bytes, size); }

private:
    ControlledMidiDevices& devices;
    const juce::String identifier;
};

std::shared_ptr<ControlledMidiDevices> ControlledMidiDevices::fromEnvironment()
{
    const auto control = juce::SystemStats::getEnvironmentVariable ("VANTOREL_TEST_MIDI_CONTROL", {});

    if (control.isEmpty())
        return {};

    return std::make_shared<ControlledMidiDevices> (control,
                                                    juce::SystemStats::getEnvironmentVariable ("VANTOREL_TEST_MIDI_SENT", {}));
}

ControlledMidiDevices::ControlledMidiDevices (const juce::String& controlPath, const juce::String& sentPath)
    : sentFile (sentPath.isNotEmpty() ? juce::File (sentPath) : juce::File())
{
    // Opened for reading and writing, so the open never waits for a writer and the
    // FIFO never reads as ended when the test closes its end.
    controlFd = ::open (controlPath.toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);

    if (controlFd >= 0 && ::pipe (stopPipe) == 0)
        reader = std::thread ([this] { read(); });

    startTimer (20);
}

ControlledMidiDevices::~ControlledMidiDevices()
{
    stopTimer();

    if (reader.joinable())
    {
        const char stop = 0;
        [[maybe_unused]] const auto written = ::write (stopPipe[1], &stop, 1);
        reader.join();
    }

    for (auto fd : { controlFd, stopPipe[0], stopPipe[1] })
        if (fd >= 0)
            ::close (fd);
}

void ControlledMidiDevices::read()
{
    std::string pending;

    for (;;)
    {
        pollfd fds[] = { { controlFd, POLLIN, 0 }, { stopPipe[0], POLLIN, 0 } };

        if (::poll (fds, 2, -1) < 0)
            continue;

        if (fds[1].revents != 0)
            return;

        char buffer[4096];
        const auto got = ::read (controlFd, buffer, sizeof (buffer));

        if (got <= 0)
            continue;

        pending.append (buffer, (size_t) got);

        for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
        {
            command (juce::String::fromUTF8 (pending.substr (0, end).c_str()));
            pending.erase (0, end + 1);
        }
    }
}

void ControlledMidiDevices::command (const juce::String& line)
{
    juce::StringArray fields;
    fields.addTokens (line, "|", {});

    if (fields.size() < 2)
        return;

    const auto& what = fields[0];
    const auto& name = fields[1];
    std::lock_guard<std::mutex> l (lock);

    if (what == "plug")
    {
        const auto n = ++pluggings;
        inputs.push_back ({ name, "in-" + juce::String (n) });
        outputs.push_back ({ name, "out-" + juce::String (n) });
        changed = true;
    }
    else if (what == "unplug")
    {
        const auto named = [&name] (const PortInfo& p) { return p.name == name; };

        for (const auto& p : inputs)
            if (p.name == name)
                open.erase (p.identifier);

        inputs.erase (std::remove_if (inputs.begin(), inputs.end(), named), inputs.end());
        outputs.erase (std::remove_if (outputs.begin(), outputs.end(), named), outputs.end());
        changed = true;
    }
    else if (what == "send" && fields.size() >= 3)
    {
        juce::StringArray hex;
        hex.addTokens (fields[2], " ", {});
        hex.removeEmptyStrings();
        std::vector<std::uint8_t> bytes;

        for (const auto& h : hex)
            bytes.push_back ((std::uint8_t) h.getHexValue32());

        for (const auto& p : inputs)
            if (p.name == name)
                if (const auto i = open.find (p.identifier); i != open.end())
                    i->second (bytes.data(), bytes.size());
    }
}

std::vector<MidiDevices::PortInfo> ControlledMidiDevices::listInputs()
{
    std::lock_guard<std::mutex> l (lock);
    return inputs;
}

std::vector<MidiDevices::PortInfo> ControlledMidiDevices::listOutputs()
{
    std::lock_guard<std::mutex> l (lock);
    return outputs;
}

std::unique_ptr<MidiDevices::Input> ControlledMidiDevices::openInput (const juce::String& identifier, BytesCallback callback,
                                                                     juce::String& error)
{
    std::lock_guard<std::mutex> l (lock);

    for (const auto& p : inputs)
    {
        if (p.identifier == identifier)
        {
            open[identifier] = std::move (callback);
            return std::make_unique<OpenInput> (*this, identifier);
        }
    }

    error = "no such device";
    return {};
}

std::unique_ptr<MidiDevices::Output> ControlledMidiDevices::openOutput (const juce::String& identifier, juce::String& error)
{
    std::lock_guard<std::mutex> l (lock);

    for (const auto& p : outputs)
        if (p.identifier == identifier)
            return std::make_unique<OpenOutput> (*this, identifier);

    error = "no such device";
    return {};
}

void ControlledMidiDevices::close (const juce::String& identifier)
{
    std::lock_guard<std::mutex> l (lock);
    open.erase (identifier);
}

bool ControlledMidiDevices::sent (const juce::String& identifier, const std::uint8_t* bytes, std::size_t size)
{
    std::lock_guard<std::mutex> l (lock);

    for (const auto& p : outputs)
    {
        if (p.identifier != identifier)
            continue;

        juce::String line = p.name + "|";

        for (std::size_t i = 0; i < size; ++i)
            line << (i > 0 ? " " : "") << juce::String::toHexString ((int) bytes[i]).paddedLeft ('0', 2).toUpperCase();

        if (sentFile != juce::File())
            sentFile.appendText (line + "\n", false, false, nullptr);

        return true;
    }

    // Unplugged: the system refuses.
    return false;
}

void ControlledMidiDevices::setChangeCallback (std::function<void()> callback)
{
    changeCallback = std::move (callback);
}

void ControlledMidiDevices::timerCallback()
{
    bool tell = false;

    {
        std::lock_guard<std::mutex> l (lock);
        std::swap (tell, changed);
    }

    if (tell && changeCallback)
        changeCallback();
}
