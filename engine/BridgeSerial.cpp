#include "engine/Bridge.h"

#include "engine/SerialPort.h"

// The serial tracker input: port listing, connect/disconnect and the 10 ms poll,
// all on the message thread.

namespace
{
    constexpr int serialPollIntervalMs = 10;

    // Reads never wait. A poll that comes late (a busy message thread) drains what
    // queued meanwhile rather than falling further behind, but never more than this,
    // so the message thread is not held.
    constexpr int maxReadsPerPoll = 16;
}

juce::StringArray Bridge::getPortNames()
{
    if (polling)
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

    return names;
}

bool Bridge::connectSerial()
{
    if (polling)
        disconnectSerial();

    if (serial::openPort (portIndex, baudRate) == 0)
        return false;

    connectedIndex = portIndex;
    serialFramer.reset();
    polling = true;
    startTimer (serialPollIntervalMs);
    return true;
}

void Bridge::disconnectSerial()
{
    serial::closePort (connectedIndex);
    connectedIndex = -1;
    polling = false;
    stopTimer();
}

void Bridge::timerCallback()
{
    if (! polling)
        return;

    serialLines.clear();
    char buffer[serial::readBufferSize];

    for (int i = 0; i < maxReadsPerPoll; ++i)
    {
        const int count = serial::readPort (connectedIndex, buffer);

        if (count > 0)
            serialFramer.addBytes (buffer, static_cast<std::size_t> (count), serialLines);

        if (count < serial::readBufferSize)
            break;
    }

    serialFramer.endPoll (serialLines);
    const auto key = inputKey.load();

    for (const auto& line : serialLines)
        if (const auto sample = TrackerInput::parseSerialLine (line, key))
            processSample (*sample);
}
