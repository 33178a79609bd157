#include "engine/tracking/TrackingEngine.h"

#include "engine/serial/SerialPort.h"
#include "logic/input/SerialLineParser.h"

#include <system_error>

// The serial tracker input: port listing and connecting on the message thread; the
// port's bytes, its loss and its return on the reader's own thread. What to do when
// a port goes or comes is SerialReconnect's; here is only the I/O around it.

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

juce::StringArray TrackingEngine::getPortNames()
{
    if (serialThread.joinable() || isSerialEngaged())
        disconnectSerial();

    // The list mirrors the current table position for position: a port that is gone
    // leaves it, and the index the owner writes back always opens the port it named.
    portNames.clear();
    listedAliases.clear();
    juce::StringArray names;

    portCount = serial::enumeratePorts();

    for (portCursor = 0; portCursor < portCount; ++portCursor)
    {
        const auto name = juce::String::fromUTF8 (serial::getPortName (portCursor));
        portNames.set (name, juce::String::fromUTF8 (serial::getPortLabel (portCursor)));
        listedAliases.add (juce::String::fromUTF8 (serial::getPortAlias (portCursor)));
        names.add (name);
    }

    listedPorts = names;
    return names;
}

juce::StringArray TrackingEngine::getPortLabels() const
{
    juce::StringArray labels;

    for (const auto& name : listedPorts)
        labels.add (portNames[name]);

    return labels;
}

int TrackingEngine::findListedPort (const juce::String& name) const
{
    if (name.isEmpty())
        return -1;

    if (const int index = listedPorts.indexOf (name); index >= 0)
        return index;

    return listedAliases.indexOf (name);
}

bool TrackingEngine::connectSerial()
{
    if (! juce::isPositiveAndBelow (portIndex, listedPorts.size()))
        return false;

    return connectSerial (listedPorts[portIndex], false);
}

bool TrackingEngine::connectSerial (const juce::String& portName, bool keepTrying)
{
    disconnectSerial();

    {
        const std::lock_guard<std::mutex> lock (serialLinkLock);

        // Nothing to open: refused at once, whoever asked.
        if (portName.isEmpty())
        {
            serialLink.start (portName, false);
            serialLink.openFailed ("no port selected", nowMs());
            return false;
        }

        serialLink.start (portName, keepTrying);
    }

    // Even the first open is the reader's: it may take long (a Bluetooth port whose
    // device is off), and the message thread never waits for it.
    activityMeter.restart (inputActivity, nowMs());
    reopeningsMeasured = serialReopenings.load();
    return startSerialReader();
}

// Touches nothing but its arguments: an engine that let go of the reader may be gone
// by the time the open ends.
bool TrackingEngine::openUnlessLetGo (SerialOpening& opening, const std::string& path, int baudRate,
                              serial::OpenedDevice& device, juce::String& error)
{
    device = serial::openDevice (path.c_str(), baudRate);

    if (! device.isOpen())
        error = juce::String::fromUTF8 (serial::getLastError());

    const std::lock_guard<std::mutex> lock (opening.lock);
    opening.inProgress = false;

    if (! opening.abandoned)
        return true;

    serial::closeDevice (device);
    return false;
}

TrackingEngine::Opening TrackingEngine::openWantedPort (SerialOpening& opening)
{
    juce::String name;

    {
        const std::lock_guard<std::mutex> lock (serialLinkLock);
        name = serialLink.getPortName();
    }

    const auto failed = [this] (const juce::String& reason)
    {
        const std::lock_guard<std::mutex> lock (serialLinkLock);
        serialLink.openFailed (reason, nowMs());
        return Opening::failed;
    };

    if (name.isEmpty())
        return failed ("no port selected");

    // Looked for in a fresh table every time: the port may have come, gone or moved
    // to another place since the last listing. Nothing of ours is open here, so
    // rebuilding the table closes nothing.
    const auto index = serial::enumeratePorts() > 0 ? findPort (name) : -1;

    if (index < 0)
        return failed ({});

    // Everything the open needs is taken now: once it is under way, the engine may go.
    const std::string path (serial::getPortDevicePath (index));
    const int rate = baudRate;

    {
        const std::lock_guard<std::mutex> lock (opening.lock);

        if (opening.abandoned)
            return Opening::abandoned;

        opening.inProgress = true;
    }

    serial::OpenedDevice device;
    juce::String error;

    if (! openUnlessLetGo (opening, path, rate, device, error))
        return Opening::abandoned;

    if (! device.isOpen())
        return failed (error);

    // Not let go, so the table is still this thread's and still the one searched.
    serial::adoptDevice (index, device);
    connectedIndex = index;
    serialFramer.reset();

    {
        const std::lock_guard<std::mutex> lock (serialLinkLock);
        serialLink.opened();
    }

    // Samples may come before getStatus notices the opening: they count from here.
    samplesAtOpening = inputActivity.getSamples();
    malformedAtOpening = inputActivity.getMalformed();
    ++serialReopenings;
    return Opening::opened;
}

bool TrackingEngine::startSerialReader()
{
    auto waiter = std::make_unique<serial::PortWaiter>();

    if (waiter->isValid())
    {
        serialWaiter = std::move (waiter);
        serialOpening = std::make_shared<SerialOpening>();

        try
        {
            serialThread = std::thread ([this, opening = serialOpening] { runSerialReader (*opening); });
            return true;
        }
        catch (const std::system_error&)
        {
        }
    }

    // Nothing to read with: the port is given up as if it had refused to open.
    serialWaiter.reset();

    const std::lock_guard<std::mutex> lock (serialLinkLock);
    const auto name = serialLink.getPortName();
    serialLink.stop();
    serialLink.start (name, false);
    serialLink.openFailed ("cannot start reading the port", nowMs());
    return false;
}

void TrackingEngine::runSerialReader (SerialOpening& opening)
{
    char buffer[serial::readBufferSize];

    while (! serialWaiter->isWoken())
    {
        if (connectedIndex >= 0)
        {
            readSerialPort (buffer);
            continue;
        }

        bool attemptDue = false;

        {
            const std::lock_guard<std::mutex> lock (serialLinkLock);
            attemptDue = serialLink.isAttemptDue (nowMs());
        }

        if (! attemptDue)
            serialWaiter->sleep (retryTickMs);
        else if (openWantedPort (opening) == Opening::abandoned)
            return;   // let go of: the engine may be gone, nothing of it is touched any more
    }
}

void TrackingEngine::readSerialPort (char (&buffer)[serial::readBufferSize])
{
    // Asleep until bytes come. Only while silence still means something to the framer
    // does the wait end after a poll's worth of it.
    const int count = serialWaiter->read (connectedIndex, buffer,
                                          serialFramer.needsSilentPolls() ? silentPollMs : -1);

    if (serialWaiter->isWoken())
        return;

    serialLines.clear();

    if (count > 0)
        serialFramer.addBytes (buffer, static_cast<std::size_t> (count), serialLines);

    serialFramer.endPoll (serialLines);
    const auto key = inputKey.load();

    // Lines that came before the port went away are still the tracker's.
    for (const auto& line : serialLines)
    {
        if (const auto sample = TrackerParser::parseSerialLine (line, key))
            processSample (*sample);
        else
            inputActivity.countMalformed();
    }

    if (count < 0)
        serialPortLost();
}

void TrackingEngine::serialPortLost()
{
    const auto reason = juce::String::fromUTF8 (serial::getLastError());
    serial::closePort (connectedIndex);
    connectedIndex = -1;

    const std::lock_guard<std::mutex> lock (serialLinkLock);
    serialLink.lost (reason, nowMs());
}

void TrackingEngine::disconnectSerial()
{
    // The reader leaves its wait at once; only then is the port closed, so no read
    // ever meets a closed or reused handle. An open in progress is not waited for:
    // its thread is let go, closes what it opens and ends by itself.
    if (serialThread.joinable())
    {
        bool openInProgress = false;

        {
            const std::lock_guard<std::mutex> lock (serialOpening->lock);
            serialOpening->abandoned = true;
            openInProgress = serialOpening->inProgress;
        }

        serialWaiter->wake();

        if (openInProgress)
            serialThread.detach();
        else
            serialThread.join();
    }

    serialOpening.reset();

    serialWaiter.reset();
    serial::closePort (connectedIndex);
    connectedIndex = -1;

    const std::lock_guard<std::mutex> lock (serialLinkLock);
    serialLink.stop();
}

bool TrackingEngine::isSerialEngaged() const
{
    const std::lock_guard<std::mutex> lock (serialLinkLock);
    return serialLink.isEngaged();
}
