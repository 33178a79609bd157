#include "engine/network/TrackerPort.h"

#include "engine/network/UdpSockets.h"

TrackerPort::~TrackerPort()
{
    stop();
}

bool TrackerPort::start (int port, DatagramReceiver::Callback onDatagram)
{
    stop();
    state = EngineStatus::OscInput::portInUse;

    // juce::OSCReceiver::connect would bind with address reuse on, so a second
    // instance would share the port and one of the two would silently hear nothing.
    auto bound = std::make_unique<juce::DatagramSocket> (false);

    if (! UdpSockets::bindExclusively (*bound, port))
        return false;

    UdpSockets::setReceiveBufferSize (*bound, receiveBufferBytes);
    socket = std::move (bound);

    if (! receiver.start (*socket, std::move (onDatagram)))
    {
        socket.reset();
        return false;
    }

    state = EngineStatus::OscInput::listening;
    return true;
}

void TrackerPort::stop()
{
    receiver.stop();
    socket.reset();
    state = EngineStatus::OscInput::off;
}
