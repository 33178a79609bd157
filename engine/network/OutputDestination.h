#pragma once

#include "logic/status/EngineStatus.h"
#include "engine/network/HostResolver.h"
#include "logic/orientation/Orientation.h"
#include "engine/network/UdpSockets.h"
#include "logic/motion/RateLimiter.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

/**
    Where one output's datagrams go: a socket of its own, bound to an ephemeral port
    like juce::OSCSender's, and the address found for the host and port it is aimed
    at. A numeric address takes effect at once; a name is looked up on a resolver
    thread of its own, so aiming never waits, and looked up again now and then (and
    soon after a datagram failed), so an address that changed is followed.

    What the system answered is kept: the error of a socket that could not be opened,
    and of the last datagram (0 once one leaves), so the state says "sent" only of
    datagrams that left.

    A send-rate limit, when one is set, is kept here too: the schedule of this
    destination's slots and the pose kept for the next one.

    Threads: aim, the options and reopening on the message thread; send and the rate
    limit on the threads that send (the one that processes samples, and the owner's
    sender of kept poses); lookup results on the resolver's thread. The socket, the
    address, the state and the rate limit are guarded by a lock the owner gives and
    shares between all its destinations: the sending threads hold it around their
    sends (one lock a sample, however many destinations), lookup results and aiming
    take it.
*/
class OutputDestination
{
public:
    /** How names are looked up and sockets opened: the system's ways, or stand-ins
        for tests. */
    struct Options
    {
        HostResolver::LookUp lookUp = UdpSockets::resolve;
        int retryIntervalMs = HostResolver::defaultRetryIntervalMs;     // a name not found, or a datagram failed
        int refreshIntervalMs = HostResolver::defaultRefreshIntervalMs; // a name found is looked up again
        std::function<UdpSockets::OpenedSocket()> openSocket = UdpSockets::openSendingSocket;
    };

    /** [message thread] Aimed at an empty host, without a socket yet. The lock must
        outlive this object. */
    OutputDestination (std::mutex& ownersLock, const Options& options);

    /** [message thread, or the last thread to let go of it] Drops any lookup (no
        result arrives once it returns) and closes the socket. Takes no lock: by then
        nothing else may use the object. */
    ~OutputDestination();

    /** [message thread] Aims at host:port. The socket is replaced only when either
        differs from the current aim. A name is looked up on the resolver's thread;
        meanwhile the last address found serves: this destination's own, or with
        previous given (the destination this one takes over from), that one's. When
        only the port changed the address found for the name stays. A name that does
        not resolve sends nothing and is looked up again every few seconds; a name
        found is looked up again every refreshIntervalMs, keeping its address while a
        lookup fails. */
    void aim (const juce::String& host, int port, const OutputDestination* previous = nullptr);

    /** [message thread] Replaces how names are looked up (from the next lookup) and
        sockets opened (from the next opening). */
    void setOptions (const Options& options);

    /** [message thread] Opens the socket again when it could not be opened; harmless
        otherwise. */
    void reopenIfClosed();

    /** [message thread] The host and port last aimed at, as given. */
    const juce::String& getHost() const noexcept   { return host; }
    int getPort() const noexcept                    { return port; }

    /** [sending thread, holding the owner's lock] Writes one datagram to the address
        found. Without a socket (the bind failed) or an address (the host did not
        resolve) nothing goes out; a failed write is not retried, but its error is
        kept until a datagram leaves, and a name is looked up again soon. Allocates
        nothing. */
    void send (const char* data, int size) const noexcept;

    /** [any thread, holding the owner's lock] Where the destination stands: sending
        turns into noSocket while the socket cannot be opened, and into notSent while
        datagrams fail. */
    EngineStatus::Output getState() const noexcept;

    /** [any thread, holding the owner's lock] With noSocket or notSent, the system's
        error code for it (UdpSockets::describeError). */
    int getError() const noexcept;

    /** [any thread, holding the owner's lock] True while a new name is looked up and
        the last address found serves meanwhile. */
    bool isLookupRunning() const noexcept            { return lookupRunning; }

    //==============================================================================
    /** What this destination's messages are made from: the pose relative to the Reset
        reference and its roll, pitch and yaw in degrees. Kept whole while a rate limit
        holds it back, and scaled and encoded only when it goes out. */
    struct Pose
    {
        Quaternion relative;
        EulerAngles angles;
    };

    /** [sending threads, holding the owner's lock] A new pose at now (seconds), under a
        limit of maxRate message sets a second (0: none). True to send it now; false
        when it is kept for its slot (see dueTime and takeDue), replacing any pose kept
        before. A maxRate that differs from the last one given starts a new schedule;
        a pose still kept is dropped then, since the one given is newer. Allocates
        nothing; without a limit this is a comparison or two. */
    bool offer (const Pose& pose, double now, double maxRate) noexcept
    {
        if (maxRate != limitRate)
            changeRate (maxRate);

        return limitRate <= 0.0 || limiter.offer (pose, now);
    }

    /** [sending threads, holding the owner's lock] When the kept pose's slot comes:
        infinity while none is kept. */
    double dueTime() const noexcept                  { return limiter.dueTime(); }

    /** [sending threads, holding the owner's lock] Hands over the kept pose once its
        slot has come by now, and returns true. When the limit is no longer maxRate, a
        kept pose goes at once (a change of the limit never loses the last pose of a
        motion) and the new schedule starts. */
    bool takeDue (double now, double maxRate, Pose& pose) noexcept;

private:
    void found (std::uint64_t ticket, const std::optional<UdpSockets::Destination>& found);

    std::mutex& lock;
    Options options;   // message thread only

    // As the user gave them; message thread only.
    juce::String host;
    int port = 0;
    bool aimed = false;

    // Guarded by lock.
    std::unique_ptr<juce::DatagramSocket> socket;
    int openError = 0;             // why there is no socket
    std::optional<UdpSockets::Destination> address;
    EngineStatus::Output state = EngineStatus::Output::noHost;
    std::uint64_t ticket = 0;      // the request the address waits for
    juce::String lookupHost;       // the name that request looks up
    juce::String resolvedHost;     // the name address was found for
    bool lookupRunning = false;
    bool byName = false;           // a failed datagram asks for a new lookup

    // The send-rate limit: the rate in force (0: none) and its schedule. Guarded by lock.
    void changeRate (double maxRate) noexcept;
    double limitRate = 0.0;
    RateLimiter<Pose> limiter;

    // The last datagram's error, 0 once one leaves: written by the sending thread, and
    // atomic so that it can also be read without the lock.
    mutable std::atomic<int> sendError { 0 };

    // Declared last, so it goes first and no result arrives into a half-destroyed object.
    HostResolver resolver { [this] (std::uint64_t forTicket, const std::optional<UdpSockets::Destination>& result)
                            {
                                found (forTicket, result);
                            } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputDestination)
};
