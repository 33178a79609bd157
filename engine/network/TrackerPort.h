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

    /** [message thread] Binds the port (releasing it first when already bound) and
        starts reading it. False while any other socket (another instance of the
        program, say) holds it, which getState then reports, or when the reading
        thread could not be set up. */
    bool start (int port, DatagramReceiver::Callback onDatagram);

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackerPort)
};
