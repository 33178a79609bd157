#include "engine/Bridge.h"

#include "engine/SerialPort.h"

// The serial tracker input: port listing, connect/disconnect, the 10 ms poll and
// the return of a lost port, all on the message thread. What to do when a port
// goes or comes is SerialReconnect's; here is only the I/O around it.

namespace
{
    constexpr int serialPollIntervalMs = 10;

    // Reads never wait. A poll that comes late (a busy message thread) drains what
    // queued meanwhile rather than falling further behind, but never more than this,
    // so the message thread is not held.
    constexpr int maxReadsPerPoll = 16;

    // The retry timer asks the reconnect rules this often whether an attempt is due;
    // they space the attempts out.
    constexpr int retryTickMs = 100;

    double nowMs()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    // The port's place in the current table, or -1.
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

        return -1;
    }
}

juce::StringArray Bridge::getPortNames()
{
    if (polling || serialLink.isEngaged())
        disconnectSerial();

    // The list mirrors the current table position for position: a port that is gone
    // leaves it, and the index the owner writes back always opens the port it named.
    portNames.clear();
    juce::StringArray names;

    portCount = serial::enumeratePorts();

    for (portCursor = 0; portCursor < portCount; ++portCursor)
    {
        const auto name = juce::String::fromUTF8 (serial::getPortName (portCursor));
        portNames.set (juce::String::fromUTF8 (serial::getPortDevicePath (portCursor)), name);
        names.add (name);
    }

    listedPorts = names;
    return names;
}

bool Bridge::connectSerial()
{
    if (! juce::isPositiveAndBelow (portIndex, listedPorts.size()))
        return false;

    return connectSerial (listedPorts[portIndex], false);
}

bool Bridge::connectSerial (const juce::String& portName, bool keepTrying)
{
    disconnectSerial();
    serialLink.start (portName, keepTrying);

    if (openWantedPort())
        return true;

    if (serialLink.isEngaged())
        serialRetryTimer.startTimer (retryTickMs);

    return false;
}

bool Bridge::openWantedPort()
{
    const auto& name = serialLink.getPortName();

    if (name.isEmpty())
    {
        serialLink.openFailed ("no port selected", nowMs());
        return false;
    }

    // Looked for in a fresh table every time: the port may have come, gone or moved
    // to another place since the last listing. Nothing of ours is open here, so
    // rebuilding the table closes nothing.
    const auto index = serial::enumeratePorts() > 0 ? findPort (name) : -1;

    if (index < 0)
    {
        serialLink.openFailed ({}, nowMs());
        return false;
    }

    if (serial::openPort (index, baudRate) == 0)
    {
        serialLink.openFailed (juce::String::fromUTF8 (serial::getLastError()), nowMs());
        return false;
    }

    connectedIndex = index;
    serialFramer.reset();
    polling = true;
    serialLink.opened();
    serialRetryTimer.stopTimer();
    activityMeter.restart (inputActivity, nowMs());
    startTimer (serialPollIntervalMs);
    return true;
}

void Bridge::retrySerial()
{
    if (! serialLink.isEngaged() || polling)
    {
        serialRetryTimer.stopTimer();
        return;
    }

    if (serialLink.isAttemptDue (nowMs()))
        openWantedPort();
}

void Bridge::serialPortLost()
{
    const auto reason = juce::String::fromUTF8 (serial::getLastError());
    serial::closePort (connectedIndex);
    connectedIndex = -1;
    polling = false;
    stopTimer();

    serialLink.lost (reason, nowMs());
    serialRetryTimer.startTimer (retryTickMs);
}

void Bridge::disconnectSerial()
{
    serial::closePort (connectedIndex);
    connectedIndex = -1;
    polling = false;
    stopTimer();
    serialRetryTimer.stopTimer();
    serialLink.stop();
}

bool Bridge::isSerialEngaged() const
{
    return serialLink.isEngaged();
}

void Bridge::timerCallback()
{
    if (! polling)
        return;

    serialLines.clear();
    char buffer[serial::readBufferSize];
    bool lost = false;

    for (int i = 0; i < maxReadsPerPoll; ++i)
    {
        const int count = serial::readPort (connectedIndex, buffer);

        if (count < 0)
        {
            lost = true;
            break;
        }

        if (count > 0)
            serialFramer.addBytes (buffer, static_cast<std::size_t> (count), serialLines);

        if (count < serial::readBufferSize)
            break;
    }

    serialFramer.endPoll (serialLines);
    const auto key = inputKey.load();

    // Lines that came before the port went away are still the tracker's.
    for (const auto& line : serialLines)
    {
        if (const auto sample = TrackerInput::parseSerialLine (line, key))
            processSample (*sample);
        else
            inputActivity.countMalformed();
    }

    if (lost)
        serialPortLost();
}
