#pragma once

#include "engine/network/UdpSockets.h"

#include <functional>
#include <memory>
#include <optional>

/**
    Looks host names up on a thread of its own, so the system's resolver (which can
    take many seconds when the network is down) never holds the caller. A name that
    does not resolve is tried again every few seconds until it does or another
    request replaces it. A name found is looked up again now and then, and soon after
    a datagram to it failed, so a receiver whose address changed (a new DHCP lease) is
    followed; every result is reported, and the owner keeps its last good address
    while a later lookup fails.

    The thread starts with the first request. A lookup still inside the system's
    resolver when the object goes is left to finish on its own: it holds nothing of
    the object's owner, and its result is dropped, so destruction never waits.
*/
class HostResolver
{
public:
    /** The lookup itself: UdpSockets::resolve, or a stand-in for tests. Called on the
        resolver's thread. */
    using LookUp = std::function<std::optional<UdpSockets::Destination> (const juce::String& host, int port)>;

    /** Receives each lookup's result with the ticket of its request, on the
        resolver's thread, never after the destructor has returned. */
    using Result = std::function<void (std::uint64_t ticket, const std::optional<UdpSockets::Destination>&)>;

    static constexpr int defaultRetryIntervalMs = 3000;
    static constexpr int defaultRefreshIntervalMs = 30000;

    /** [message thread] */
    explicit HostResolver (Result onResult);

    /** [message thread, or the last thread to let go of its owner] Drops any request;
        no Result is called once this returns. */
    ~HostResolver();

    /** [message thread] Replaces the lookup, the wait between tries of a name that did
        not resolve (also the least time between two lookups that failed sends ask for),
        and the wait before a name found is looked up again. Takes effect from the next
        wait.
    */
    void setLookUp (LookUp lookUp, int retryIntervalMs = defaultRetryIntervalMs,
                    int refreshIntervalMs = defaultRefreshIntervalMs);

    /** [message thread] Looks host up, replacing any earlier request; a lookup of the
        earlier one already running finishes, but its result is reported with its own
        ticket. Failures are tried again until a result comes, and a name found is
        looked up again now and then, until cancel or another request. knownNow: the
        caller already has the name's address (only the port changed), so the first
        lookup waits as a found name's next one does.
    */
    void request (std::uint64_t ticket, const juce::String& host, int port, bool knownNow = false);

    /** [message thread] Drops the current request; no more tries. */
    void cancel();

    /** [any thread] A datagram to the address found did not leave: the name is looked
        up again at once (or, after a lookup just now, once the retry interval has
        passed). Takes no lock and allocates nothing, so the sending thread may call
        it for each failed datagram; a request that is not running ignores it. */
    void sendFailed() const noexcept;

private:
    struct Shared;
    static void run (std::shared_ptr<Shared>);

    std::shared_ptr<Shared> shared;
    bool threadStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostResolver)
};
