#pragma once

#include "engine/network/HostResolver.h"
#include "engine/network/OutputDestination.h"
#include "engine/network/UdpSockets.h"
#include "engine/tracking/DueSender.h"
#include "engine/tracking/SendRateLimit.h"
#include "logic/output/OutputMessages.h"
#include "logic/output/OutputSettings.h"
#include "logic/status/EngineStatus.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/**
    Where the poses go: a list of destinations, the main output simply the first, each
    with its messages made ready from its settings (OutputMessages), its socket and
    address (OutputDestination) and its send-rate limit beside it (SendRateLimit); and
    the due sender that sends what the limits keep, once their slots come. Every
    destination goes through the same code: a pose is scaled into each one's ranges and
    its datagrams leave together (one sendmmsg on Linux).

    Threads: the configuration, poll and the status on the message thread; send on the
    input threads (one at a time); the due sender's rounds on its thread; lookup results
    on the resolvers' threads.

    Shared data: the list is an immutable snapshot swapped atomically, so a pose goes
    with all of the old destinations or all of the new. The sockets, the addresses, the
    rate limits' schedules and the send buffer are behind sendersLock, one lock for all
    destinations, held once a pose however many there are. The values shown are atomics.
*/
class OutputBank  : private DueSender::Client
{
public:
    /** Seconds on a monotonic clock, as the senders read it. */
    using Clock = double (*)();

    /** [message thread] One destination, every message off, aimed at an empty host. */
    OutputBank();

    /** [message thread] Stops the due sender, then closes every destination. */
    ~OutputBank() override;

    /** [any thread] The default clock: steady, in seconds. */
    static double steadyClock();

    /** [message thread] Replaces the clock that samples' arrival and slots are read from. */
    void setClock (Clock newClock);

    /** [any thread] Now on the clock in force. */
    double readClock() const noexcept   { return clock.load (std::memory_order_relaxed)(); }

    /** [message thread] The destinations, the main output first (see
        TrackingEngine::setOutputs for what is kept and what is looked up), published at
        once. The first keeps the last first's socket while its host and port stay;
        every later one takes the socket of a later one of the last list aimed at the
        same host and port, each at most once. */
    void setOutputs (const std::vector<OutputSettings>& destinations);

    /** [message thread] See TrackingEngine::setHostLookUp. */
    void setHostLookUp (HostResolver::LookUp lookUp, int retryIntervalMs, int refreshIntervalMs);

    /** [message thread] See TrackingEngine::setSocketOpener. */
    void setSocketOpener (std::function<UdpSockets::OpenedSocket()> openSocket);

    //==============================================================================
    /** [an input's thread] One pose at now: the first destination's values are shown
        (getScaledRoll...), then each destination sends the messages its settings switch
        on, now or, when its rate limit keeps the pose, at its slot. Allocates nothing
        once the send buffer has grown to the largest sample's datagrams. */
    void send (const SendRateLimit::Pose& pose, double now);

    /** [any thread] The first destination's last values, as sent. */
    float getScaledRoll() const noexcept    { return scaledRoll.load(); }
    /** [any thread] See getScaledRoll. */
    float getScaledPitch() const noexcept   { return scaledPitch.load(); }
    /** [any thread] See getScaledRoll. */
    float getScaledYaw() const noexcept     { return scaledYaw.load(); }

    //==============================================================================
    /** [message thread] The periodic work, once a tick: a socket the system would not
        give is asked for again (the others send meanwhile). */
    void poll();

    /** [message thread] Each destination's state, in order, the first being the main
        output's, each from what the system answered to its last datagram. */
    std::vector<EngineStatus::Destination> describe() const;

    /** [any thread] Messages not sent, since the bank was made, because their address
        was rejected (by any destination). */
    std::uint64_t getDroppedForAddress() const noexcept   { return droppedForAddress.load (std::memory_order_relaxed); }

private:
    /** A destination and its rate limit: made together, kept together. */
    struct Lane
    {
        Lane (std::mutex& lock, const OutputDestination::Options& options)  : destination (lock, options) {}

        OutputDestination destination;
        SendRateLimit limit;   // guarded by the bank's sendersLock
    };

    /** One destination as a pose sees it. */
    struct Output
    {
        std::shared_ptr<const OutputMessages> messages;
        std::shared_ptr<Lane> lane;
    };

    using Outputs = std::vector<Output>;

    std::shared_ptr<Lane> makeLane (const juce::String& host, int port, const OutputDestination* previous);
    void forEachDestination (const std::function<void (OutputDestination&)>& visit);
    void sendPose (const Output& output, const SendRateLimit::Pose& pose);

    // DueSender::Client
    std::shared_ptr<const void> hold() override;
    double now() override   { return readClock(); }
    double sendDue (const void* held, double now) override;

    // Guards every destination's socket, address and state, the rate limits and the
    // send buffer: the input thread sends, the due sender sends, the message thread may
    // reaim a destination or read its state, and a resolver's thread may deliver an
    // address. Declared first, so it outlives everything that takes it.
    mutable std::mutex sendersLock;
    std::vector<char> sendBuffer;   // guarded by sendersLock

    // Set on the message thread, read by the sending threads.
    std::atomic<Clock> clock { &OutputBank::steadyClock };

    // Replaced whole on the message thread, read once a pose by the sending threads
    // (std::atomic_load / std::atomic_store).
    std::shared_ptr<const Outputs> outputs;

    // How names are looked up and sockets opened, for destinations made later;
    // message thread only.
    OutputDestination::Options destinationOptions;

    // Written by the input thread, read by the display timer.
    std::atomic<float> scaledRoll { 0.0f }, scaledPitch { 0.0f }, scaledYaw { 0.0f };

    // Bumped by the sending threads.
    std::atomic<std::uint64_t> droppedForAddress { 0 };

    DueSender dueSender { sendersLock, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputBank)
};
