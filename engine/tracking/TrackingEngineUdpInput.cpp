#include "engine/tracking/TrackingEngine.h"

#include "logic/output/OscFormat.h"

// The UDP input: the tracker port (TrackerPort reads it), and what each datagram
// means for the engine.

bool TrackingEngine::startOscInput()
{
    // A restart lets go of the port before binding it again.
    stopOscInput();
    lastPortTryMs = juce::Time::getMillisecondCounterHiRes();
    activityMeter.restart (inputActivity, lastPortTryMs);
    return trackerPort.start (OscFormat::trackerPort, [this] (const char* data, size_t size) { datagramReceived (data, size); });
}

bool TrackingEngine::stopOscInput()
{
    trackerPort.stop();
    return true;
}

void TrackingEngine::datagramReceived (const char* data, size_t size)
{
    const auto reading = TrackerParser::readDatagram (data, size, inputKey.load());

    // Meant for the tracker, but not what it takes: counted, so the window can say so.
    if (reading.malformed)
        inputActivity.countMalformed();

    // Another program's OSC on the same port: not the tracker's fault, counted apart.
    if (reading.other)
        inputActivity.countOther();

    handle (reading.event);
}

void TrackingEngine::handle (const TrackerParser::Event& event)
{
    switch (event.kind)
    {
        case TrackerParser::Event::Kind::sample:   processSample (event.sample); break;
        case TrackerParser::Event::Kind::reset:    resetOrientation(); break;
        case TrackerParser::Event::Kind::calibrate: startCalibration(); break;
        case TrackerParser::Event::Kind::nothing:  break;
    }
}
