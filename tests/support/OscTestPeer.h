#pragma once

#include "engine/network/UdpSockets.h"
#include "support/ReceivedMessage.h"

#include <juce_osc/juce_osc.h>

#include <optional>
#include <vector>

/** A UDP socket on an ephemeral loopback port, shared with no other socket, that the
    engine sends to; on 127.0.0.1 unless another loopback address is given. */
class OscTestPeer
{
public:
    explicit OscTestPeer (const juce::String& loopbackAddress = "127.0.0.1")
    {
        UdpSockets::bindExclusively (socket, 0, loopbackAddress);
    }

    int getPort() const     { return socket.getBoundPort(); }

    /** Waits for the next datagram, up to timeoutMs. */
    std::optional<TestSupport::ReceivedMessage> receive (int timeoutMs = 10000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            const auto left = (int) (deadline - juce::Time::getMillisecondCounter());

            if (left <= 0 || socket.waitUntilReady (true, juce::jmin (left, 100)) < 0)
                return std::nullopt;

            char buffer[2048];
            juce::String senderIP;
            TestSupport::ReceivedMessage m;
            const auto n = socket.read (buffer, (int) sizeof (buffer), false, senderIP, m.senderPort);

            if (n > 0)
            {
                m.bytes.append (buffer, (size_t) n);
                decode (m);
                return m;
            }

            if ((int) (deadline - juce::Time::getMillisecondCounter()) <= 0)
                return std::nullopt;
        }
    }

    /** Drops whatever has already arrived. */
    void drain()
    {
        while (receive (50))
        {
        }
    }

private:
    static void decode (TestSupport::ReceivedMessage& m)
    {
        const auto* data = static_cast<const char*> (m.bytes.getData());
        const auto size = m.bytes.getSize();
        size_t pos = 0;

        auto readString = [&]() -> juce::String
        {
            const auto start = pos;

            while (pos < size && data[pos] != 0)
                ++pos;

            juce::String s (data + start, pos - start);
            pos = (pos + 4) & ~(size_t) 3;
            return s;
        };

        m.address = readString();
        const auto tags = readString();

        if (! tags.startsWithChar (','))
            return;

        m.typeTags = tags.substring (1);

        for (auto tag : m.typeTags)
        {
            if (tag != 'f' || pos + 4 > size)
                return;

            juce::uint32 bits = 0;

            for (int i = 0; i < 4; ++i)
                bits = (bits << 8) | (juce::uint8) data[pos++];

            float value;
            std::memcpy (&value, &bits, sizeof (value));
            m.values.push_back (value);
        }
    }

    juce::DatagramSocket socket { false };
};
