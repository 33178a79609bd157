#pragma once

#include "engine/EngineStatus.h"
#include "engine/HostResolver.h"
#include "engine/UdpSockets.h"

#include <memory>
#include <mutex>
#include <optional>

/**
    Where one output's datagrams go: a socket of its own, bound to an ephemeral port
    like juce::OSCSender's, and the address found for the host and port it is aimed
    at. A numeric address takes effect at once; a name is looked up on a resolver
    thread of its own, so aiming never waits.

    Threads: aim and the lookup settings on the message thread; send on the thread
    that processes samples; lookup results on the resolver's thread. The socket, the
    address and the state are guarded by a lock the owner gives and shares between
    all its destinations: the sending thread holds it around its sends (one lock a
    sample, however many destinations), lookup results and aiming take it.
*/
class OutputDestination
{
public:
    /** [message thread] Opens the socket, aimed at an empty host. The lock must
        outlive this object. */
    explicit OutputDestination (std::mutex& ownersLock);

    /** [message thread, or the last thread to let go of it] Drops any lookup (no
        result arrives once it returns) and closes the socket. Takes no lock: by then
        nothing else may use the object. */
    ~OutputDestination();

    /** [message thread] Aims at host:port. The socket is replaced only when either
        differs from the current aim. A name is looked up on the resolver's thread; the
        last address found keeps serving until the lookup ends, and when only the port
        changed the address found for the name stays. A name that does not resolve sends
        nothing and is looked up again every few seconds. */
    void aim (const juce::String& host, int port);

    /** [message thread] Replaces the name lookup and the wait between tries of a name
        that did not resolve; tests use a stand-in. */
    void setHostLookUp (HostResolver::LookUp lookUp, int retryIntervalMs);

    /** [message thread] The host and port last aimed at, as given. */
    const juce::String& getHost() const noexcept   { return host; }
    int getPort() const noexcept                    { return port; }

    /** [sending thread, holding the owner's lock] Writes one datagram to the address
        found. Without a socket (the bind failed) or an address (the host did not
        resolve) nothing goes out; a failed write is not retried. */
    void send (const char* data, int size) const noexcept;

    /** [any thread, holding the owner's lock] */
    EngineStatus::Output getState() const noexcept   { return state; }

    /** [any thread, holding the owner's lock] True while a new name is looked up and
        the last address found serves meanwhile. */
    bool isLookupRunning() const noexcept            { return lookupRunning; }

    /** [message thread] Closes the socket now; nothing is sent afterwards. */
    void close();

private:
    void found (std::uint64_t ticket, const std::optional<UdpSockets::Destination>& found);

    std::mutex& lock;

    // As the user gave them; message thread only.
    juce::String host;
    int port = 0;

    // Guarded by lock.
    std::unique_ptr<juce::DatagramSocket> socket;
    std::optional<UdpSockets::Destination> address;
    EngineStatus::Output state = EngineStatus::Output::noHost;
    std::uint64_t ticket = 0;      // the request the address waits for
    juce::String lookupHost;       // the name that request looks up
    juce::String resolvedHost;     // the name address was found for
    bool lookupRunning = false;

    // Declared last, so it goes first and no result arrives into a half-destroyed object.
    HostResolver resolver { [this] (std::uint64_t forTicket, const std::optional<UdpSockets::Destination>& result)
                            {
                                found (forTicket, result);
                            } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputDestination)
};
