#include "engine/network/TrackerPort.h"

#include "engine/network/UdpSockets.h"

TrackerPort::~TrackerPort()
{
    stop();
}

bool TrackerPort::start (int port, DatagramReceiver::Callback onDatagram)
{
    return start (port, std::move (onDatagram), false, {}, {});
}

bool TrackerPort::start (int port, DatagramReceiver::Callback onDatagram, bool loopbackOnly,
                         const SenderFilter& allowed, DatagramReceiver::Refused refused)
{
    stop();
    state = EngineStatus::OscInput::portInUse;

    // juce::OSCReceiver::connect would bind with address reuse on, so a second
    // instance would share the port and one of the two would silently hear nothing.
    auto bound = std::make_unique<juce::DatagramSocket> (false);

    if (! UdpSockets::bindExclusively (*bound, port, loopbackOnly ? "127.0.0.1" : ""))
        return false;

    UdpSockets::setReceiveBufferSize (*bound, receiveBufferBytes);
    socket = std::move (bound);

    callback = std::move (onDatagram);
    onRefused = std::move (refused);

    if (! receiver.start (*socket, callback, allowed, onRefused))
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

void TrackerPort::setSenders (const SenderFilter& allowed)
{
    if (socket == nullptr || ! receiver.isRunning())
        return;

    receiver.stop();

    if (! receiver.start (*socket, callback, allowed, onRefused))
    {
        // No thread to read it: the port is let go, and said so, as at a start.
        socket.reset();
        state = EngineStatus::OscInput::portInUse;
    }
}
