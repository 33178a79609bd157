#pragma once

#include "engine/network/UdpSockets.h"
#include "support/PumpUntil.h"
#include "support/ReceivedMessage.h"

#include <juce_events/juce_events.h>
#include <juce_osc/juce_osc.h>

#include <cmath>
#include <mutex>
#include <vector>

/*  Shared by the serial input checks on Linux pseudo-terminals and on Wine's COM
    ports, so it stays free of platform headers.
*/
namespace TestSupport
{
    /** Receives the engine's output on a loopback port no other socket shares. Its
        receive buffer is far larger than JUCE's 64 KiB (Linux's default cap still holds
        about 500 short messages): a test process that a loaded machine starves for a
        while still finds every datagram, where a full buffer would make the kernel drop
        them. */
    class OscSink  : private juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
    {
    public:
        OscSink()
        {
            UdpSockets::bindExclusively (socket, 0, "127.0.0.1");
            UdpSockets::setReceiveBufferSize (socket, 4 * 1024 * 1024);
            receiver.addListener (this);
            receiver.connectToSocket (socket);
        }

        ~OscSink() override
        {
            receiver.disconnect();
        }

        int port() const { return socket.getBoundPort(); }

        std::vector<ReceivedMessage> messages() const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return received;
        }

        std::size_t count() const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return received.size();
        }

    private:
        void oscMessageReceived (const juce::OSCMessage& message) override
        {
            ReceivedMessage m { message.getAddressPattern().toString(), {} };

            for (const auto& arg : message)
            {
                m.values.push_back (arg.isFloat32() ? arg.getFloat32() : std::nanf (""));
                m.typeTags += juce::String::charToString ((juce::juce_wchar) arg.getType());
            }

            const std::lock_guard<std::mutex> lock (mutex);
            received.push_back (std::move (m));
        }

        juce::DatagramSocket socket { false };
        juce::OSCReceiver receiver;
        mutable std::mutex mutex;   // the receiver's thread and the test's
        std::vector<ReceivedMessage> received;
    };
}
