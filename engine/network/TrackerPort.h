#pragma once

#include "engine/network/DatagramReceiver.h"
#include "logic/status/EngineStatus.h"

#include <memory>

/**
    The tracker's UDP port as an input: bound for this program alone and read on a
    thread of its own (DatagramReceiver), which hands every datagram to the callback
    given at start. What a datagram means is the owner's business.

    start, stop and getState run on the message thread; the callback runs on the
    receiving thread, and no longer once stop (or the destructor) has returned.
*/
class TrackerPort
{
public:
    TrackerPort() = default;

    /** [message thread] Stops reading, then releases the port. */
    ~TrackerPort();

    /** The receive buffer asked for: a Wi-Fi stall can deliver hundreds of samples at
        once, far more than JUCE's 64 KiB holds. The system may grant less (Linux caps it
        at net.core.rmem_max). */
    static constexpr int receiveBufferBytes = 4 * 1024 * 1024;

    /** [message thread] Binds the port (releasing it first when already bound), gives
        it a receive buffer of receiveBufferBytes and starts reading it. False while any other socket (another instance of the
        program, say) holds it, which getState then reports, or when the reading
        thread could not be set up. */
    bool start (int port, DatagramReceiver::Callback onDatagram);

    /** [message thread] The same, bound to 127.0.0.1 alone when loopbackOnly, taking
        datagrams only from the senders allowed takes; refused is called for each other
        one, on the receiving thread. */
    bool start (int port, DatagramReceiver::Callback onDatagram, bool loopbackOnly,
                const SenderFilter& allowed, DatagramReceiver::Refused refused);

    /** [message thread] The senders taken from the next datagram on. While it runs the
        receiving thread is stopped and started again on the same socket, so the port
        is held throughout and what waits in its buffer is read with the new filter. */
    void setSenders (const SenderFilter& allowed);

    /** [message thread] Waits for the receiving thread to end and releases the port. */
    void stop();

    /** [message thread] Off, listening, or held by another program at the last start. */
    EngineStatus::OscInput getState() const noexcept   { return state; }

private:
    EngineStatus::OscInput state = EngineStatus::OscInput::off;

    // Bound exclusively. The receiver's thread reads it, so it is released only after
    // the receiver has stopped.
    std::unique_ptr<juce::DatagramSocket> socket;
    DatagramReceiver receiver;

    // What the receiver was started with, to start it again with other senders.
    DatagramReceiver::Callback callback;
    DatagramReceiver::Refused onRefused;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackerPort)
};
