#include "engine/serial/SerialReader.h"

#include <system_error>

namespace
{
    // Until the tracker has shown a line end, this much silence ends a line (a sender
    // that never ends its lines) and, at the start, marks the first line boundary:
    // the framer's poll, as long as the first release's poll interval.
    constexpr int silentPollMs = 10;

    // While the port is lost or waited for, the reader asks the reconnect rules this
    // often whether an attempt is due; they space the attempts out.
    constexpr int retryTickMs = 100;

    double nowMs()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    // The port's place in the current table, or -1. A settings file may hold the
    // kernel's name of a port now listed by its by-id link: that finds it too.
    int findPort (const juce::String& name)
    {
        for (int i = 0; i < serial::maxPorts; ++i)
        {
            const auto* listed = serial::getPortName (i);

            if (listed == nullptr)
                break;

            if (name == juce::String::fromUTF8 (listed))
                return i;
        }

        for (int i = 0; i < serial::maxPorts && serial::getPortName (i) != nullptr; ++i)
            if (const auto* alias = serial::getPortAlias (i); alias != nullptr && name == juce::String::fromUTF8 (alias))
                return i;

        return -1;
    }
}

SerialReader::SerialReader (Callbacks callbacksToUse)
    : callbacks (std::move (callbacksToUse))
{
}

SerialReader::~SerialReader()
{
    disconnect();
}

//==============================================================================
juce::StringArray SerialReader::getPortNames()
{
    if (thread.joinable() || isEngaged())
        disconnect();

    // The list mirrors the current table position for position: a port that is gone
    // leaves it, and the index the owner writes back always opens the port it named.
    portNames.clear();
    listedAliases.clear();
    juce::StringArray names;

    const int portCount = serial::enumeratePorts();

    for (int i = 0; i < portCount; ++i)
    {
        const auto name = juce::String::fromUTF8 (serial::getPortName (i));
        portNames.set (name, juce::String::fromUTF8 (serial::getPortLabel (i)));
        listedAliases.add (juce::String::fromUTF8 (serial::getPortAlias (i)));
        names.add (name);
    }

    listedPorts = names;
    return names;
}

juce::StringArray SerialReader::getPortLabels() const
{
    juce::StringArray labels;

    for (const auto& name : listedPorts)
        labels.add (portNames[name]);

    return labels;
}

int SerialReader::findListedPort (const juce::String& name) const
{
    if (name.isEmpty())
        return -1;

    if (const int index = listedPorts.indexOf (name); index >= 0)
        return index;

    return listedAliases.indexOf (name);
}

//==============================================================================
bool SerialReader::connect (const juce::String& portName, bool keepTrying)
{
    disconnect();

    {
        const std::lock_guard<std::mutex> lock (linkLock);

        // Nothing to open: refused at once, whoever asked.
        if (portName.isEmpty())
        {
            link.start (portName, false);
            link.openFailed ("no port selected", nowMs());
            return false;
        }

        link.start (portName, keepTrying);
    }

    // Even the first open is the thread's: it may take long (a Bluetooth port whose
    // device is off), and the message thread never waits for it.
    return startThread();
}

// Touches nothing but its arguments: a reader that let go of the thread may be gone
// by the time the open ends.
bool SerialReader::openUnlessLetGo (Opening& running, const std::string& path, int baudRate,
                                    serial::OpenedDevice& device, juce::String& error)
{
    device = serial::openDevice (path.c_str(), baudRate);

    if (! device.isOpen())
        error = juce::String::fromUTF8 (serial::getLastError());

    const std::lock_guard<std::mutex> lock (running.lock);
    running.inProgress = false;

    if (! running.abandoned)
        return true;

    serial::closeDevice (device);
    return false;
}

SerialReader::OpenResult SerialReader::openWantedPort (Opening& running)
{
    juce::String name;

    {
        const std::lock_guard<std::mutex> lock (linkLock);
        name = link.getPortName();
    }

    const auto failed = [this] (const juce::String& reason)
    {
        const std::lock_guard<std::mutex> lock (linkLock);
        link.openFailed (reason, nowMs());
        return OpenResult::failed;
    };

    if (name.isEmpty())
        return failed ("no port selected");

    // Looked for in a fresh table every time: the port may have come, gone or moved
    // to another place since the last listing. Nothing of ours is open here, so
    // rebuilding the table closes nothing.
    const auto index = serial::enumeratePorts() > 0 ? findPort (name) : -1;

    if (index < 0)
        return failed ({});

    // Everything the open needs is taken now: once it is under way, the reader may go.
    const std::string path (serial::getPortDevicePath (index));
    const int rate = baudRate;

    {
        const std::lock_guard<std::mutex> lock (running.lock);

        if (running.abandoned)
            return OpenResult::abandoned;

        running.inProgress = true;
    }

    // Back, and being opened: said as the first open says it.
    {
        const std::lock_guard<std::mutex> lock (linkLock);
        link.openStarted();
    }

    serial::OpenedDevice device;
    juce::String error;

    if (! openUnlessLetGo (running, path, rate, device, error))
        return OpenResult::abandoned;

    if (! device.isOpen())
        return failed (error);

    // Not let go, so the table is still this thread's and still the one searched.
    serial::adoptDevice (index, device);
    connectedIndex = index;
    framer.reset();
    inStep = false;

    {
        const std::lock_guard<std::mutex> lock (linkLock);
        link.opened();
    }

    // Before any of its lines: the owner may count them from here.
    callbacks.portOpened();
    return OpenResult::opened;
}

bool SerialReader::startThread()
{
    auto newWaiter = std::make_unique<serial::PortWaiter>();

    if (newWaiter->isValid())
    {
        waiter = std::move (newWaiter);
        opening = std::make_shared<Opening>();

        try
        {
            thread = std::thread ([this, running = opening] { run (*running); });
            return true;
        }
        catch (const std::system_error&)
        {
        }
    }

    // Nothing to read with: the port is given up as if it had refused to open.
    waiter.reset();
    opening.reset();

    const std::lock_guard<std::mutex> lock (linkLock);
    const auto name = link.getPortName();
    link.stop();
    link.start (name, false);
    link.openFailed ("cannot start reading the port", nowMs());
    return false;
}

void SerialReader::run (Opening& running)
{
    char buffer[serial::readBufferSize];

    while (! waiter->isWoken())
    {
        if (connectedIndex >= 0)
        {
            readPort (buffer);
            continue;
        }

        bool attemptDue = false;

        {
            const std::lock_guard<std::mutex> lock (linkLock);
            attemptDue = link.isAttemptDue (nowMs());
        }

        if (! attemptDue)
            waiter->sleep (retryTickMs);
        else if (openWantedPort (running) == OpenResult::abandoned)
            return;   // let go of: the reader may be gone, nothing of it is touched any more
    }
}

void SerialReader::readPort (char (&buffer)[serial::readBufferSize])
{
    // Asleep until bytes come. Only while silence still means something to the framer
    // does the wait end after a poll's worth of it.
    const int count = waiter->read (connectedIndex, buffer, framer.needsSilentPolls() ? silentPollMs : -1);

    if (waiter->isWoken())
        return;

    lines.clear();

    if (count > 0)
        framer.addBytes (buffer, static_cast<std::size_t> (count), lines);

    framer.endPoll (lines);
    inStep = framer.isInStep();

    // Lines that came before the port went away are still the tracker's.
    for (const auto& line : lines)
        callbacks.lineReceived (line);

    if (count < 0)
        portLost();
}

void SerialReader::portLost()
{
    const auto reason = juce::String::fromUTF8 (serial::getLastError());
    serial::closePort (connectedIndex);
    connectedIndex = -1;
    inStep = false;

    const std::lock_guard<std::mutex> lock (linkLock);
    link.lost (reason, nowMs());
}

void SerialReader::disconnect()
{
    // The thread leaves its wait at once; only then is the port closed, so no read
    // ever meets a closed or reused handle. An open in progress is not waited for:
    // its thread is let go, closes what it opens and ends by itself.
    if (thread.joinable())
    {
        bool openInProgress = false;

        {
            const std::lock_guard<std::mutex> lock (opening->lock);
            opening->abandoned = true;
            openInProgress = opening->inProgress;
        }

        waiter->wake();

        if (openInProgress)
            thread.detach();
        else
            thread.join();
    }

    opening.reset();

    waiter.reset();
    serial::closePort (connectedIndex);
    connectedIndex = -1;
    inStep = false;

    const std::lock_guard<std::mutex> lock (linkLock);
    link.stop();
}

bool SerialReader::isEngaged() const
{
    const std::lock_guard<std::mutex> lock (linkLock);
    return link.isEngaged();
}

SerialReader::Status SerialReader::getStatus() const
{
    const std::lock_guard<std::mutex> lock (linkLock);
    return { link.getState(), link.getPortName(), link.getReason(), inStep.load() };
}
