#pragma once

#include "logic/status/EngineStatus.h"
#include "engine/network/HostResolver.h"
#include "engine/network/UdpSockets.h"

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

    Threads: aim, the options and reopening on the message thread; send on the threads
    that send (the one that processes samples, and the owner's
    sender of kept poses); lookup results on the resolver's thread. The socket, the
    address and the state are guarded by a lock the owner gives and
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

    /** [sending thread, holding the owner's lock] Writes one sample's datagrams, in
        order, to the address found (UdpSockets::sendAll: one system call on Linux).
        Without a socket (the bind failed) or an address (the host did not resolve)
        nothing goes out; a failed write is not retried, but the last datagram's error
        is kept until a datagram leaves, and a name is looked up again soon after any
        failed. Allocates nothing. */
    void send (const UdpSockets::Datagram* datagrams, int count) const noexcept;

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
