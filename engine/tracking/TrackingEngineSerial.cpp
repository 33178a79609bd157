#include "engine/tracking/TrackingEngine.h"

#include "logic/input/SerialLineParser.h"

// The serial tracker input: SerialReader lists, opens, keeps and reads the port; here
// its lines become samples, and the port list and connecting are handed to it.

void TrackingEngine::serialLineReceived (const std::string& line)
{
    if (const auto sample = TrackerParser::parseSerialLine (line, inputKey.load()))
        processSample (*sample);
    else
        inputActivity.countMalformed();
}

void TrackingEngine::serialPortOpened()
{
    // Samples may come before getStatus notices the opening: they count from here.
    samplesAtOpening = inputActivity.getSamples();
    malformedAtOpening = inputActivity.getMalformed();
    ++serialReopenings;
}

juce::StringArray TrackingEngine::getPortNames()
{
    return serialReader.getPortNames();
}

juce::StringArray TrackingEngine::getPortLabels() const
{
    return serialReader.getPortLabels();
}

int TrackingEngine::findListedPort (const juce::String& name) const
{
    return serialReader.findListedPort (name);
}

bool TrackingEngine::connectSerial()
{
    const auto& listed = serialReader.getListedPorts();

    if (! juce::isPositiveAndBelow (portIndex, listed.size()))
        return false;

    return connectSerial (listed[portIndex], false);
}

bool TrackingEngine::connectSerial (const juce::String& portName, bool keepTrying)
{
    // The old port's reader is stopped before the activity is measured afresh, so
    // none of its samples count for the new one.
    serialReader.disconnect();

    if (portName.isNotEmpty())
    {
        activityMeter.restart (inputActivity, juce::Time::getMillisecondCounterHiRes());
        reopeningsMeasured = serialReopenings.load();
    }

    return serialReader.connect (portName, keepTrying);
}

void TrackingEngine::disconnectSerial()
{
    serialReader.disconnect();
}

bool TrackingEngine::isSerialEngaged() const
{
    return serialReader.isEngaged();
}
