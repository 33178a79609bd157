#include "engine/tracking/TrackingEngine.h"

#include "logic/output/OscFormat.h"

// The UDP input: the tracker port, its receiving thread, and what each datagram
// means for the engine.

bool TrackingEngine::startOscInput()
{
    // A restart lets go of the port before binding it again.
    if (! stopOscInput())
        return false;

    activityMeter.restart (inputActivity, juce::Time::getMillisecondCounterHiRes());
    oscInputState = EngineStatus::OscInput::portInUse;

    // juce::OSCReceiver::connect would bind with address reuse on, so a second
    // instance would share the port and one of the two would silently hear nothing.
    auto socket = std::make_unique<juce::DatagramSocket> (false);

    if (! UdpSockets::bindExclusively (*socket, OscFormat::trackerPort))
        return false;

    inputSocket = std::move (socket);

    if (! trackerReceiver.start (*inputSocket, [this] (const char* data, size_t size) { datagramReceived (data, size); }))
    {
        inputSocket.reset();
        return false;
    }

    oscInputState = EngineStatus::OscInput::listening;
    return true;
}

bool TrackingEngine::stopOscInput()
{
    trackerReceiver.stop();
    inputSocket.reset();
    oscInputState = EngineStatus::OscInput::off;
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
