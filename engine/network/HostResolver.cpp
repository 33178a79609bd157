#include "engine/network/HostResolver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Everything the resolver's thread touches. The thread keeps it alive through its
// own shared_ptr, so it may outlive the HostResolver while a lookup finishes.
struct HostResolver::Shared
{
    using Clock = std::chrono::steady_clock;

    struct Request
    {
        std::uint64_t ticket;
        juce::String host;
        int port;
    };

    // Taken by the message thread (requests, destruction) and the resolver's
    // thread (between lookups, and while it reports a result).
    std::mutex lock;
    std::condition_variable changed;

    std::optional<Request> request;
    bool lookedUp = false;      // the request has had a lookup
    bool lastFound = false;     // ... and the last one found the name
    Clock::time_point lastLookUp;
    LookUp lookUp = UdpSockets::resolve;
    int retryIntervalMs = defaultRetryIntervalMs;
    int refreshIntervalMs = defaultRefreshIntervalMs;
    Result onResult;     // cleared when the owner goes
    bool quit = false;

    // Set by the sending thread without the lock (it holds the owner's lock, which a
    // result being reported takes inside this one); cleared by the resolver's thread
    // when it starts a lookup.
    std::atomic<bool> sendFailed { false };

    // When the request is due for its next lookup.
    Clock::time_point due() const
    {
        using std::chrono::milliseconds;

        if (! lookedUp)
            return lastLookUp;   // a new request: at once

        if (! lastFound)
            return lastLookUp + milliseconds (retryIntervalMs);

        const auto refresh = lastLookUp + milliseconds (refreshIntervalMs);

        // Soon after a failed datagram, but never a lookup after a lookup at the rate
        // the datagrams fail.
        if (sendFailed.load())
            return (std::min) (refresh, lastLookUp + milliseconds (retryIntervalMs));

        return refresh;
    }
};

HostResolver::HostResolver (Result onResult)
    : shared (std::make_shared<Shared>())
{
    shared->onResult = std::move (onResult);
}

HostResolver::~HostResolver()
{
    {
        // A result being reported holds the lock, so once it is ours no Result
        // call is running and none can start.
        const std::lock_guard<std::mutex> guard (shared->lock);
        shared->quit = true;
        shared->request.reset();
        shared->onResult = nullptr;
    }

    shared->changed.notify_all();
}

void HostResolver::setLookUp (LookUp lookUp, int retryIntervalMs, int refreshIntervalMs)
{
    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        shared->lookUp = std::move (lookUp);
        shared->retryIntervalMs = retryIntervalMs;
        shared->refreshIntervalMs = refreshIntervalMs;
    }

    shared->changed.notify_all();
}

void HostResolver::request (std::uint64_t ticket, const juce::String& host, int port, bool knownNow)
{
    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        shared->request = Shared::Request { ticket, host, port };
        shared->lookedUp = knownNow;
        shared->lastFound = knownNow;
        shared->lastLookUp = Shared::Clock::now();
    }

    shared->changed.notify_all();

    if (! threadStarted)
    {
        // Detached: see the class comment. It ends when it finds quit set.
        std::thread (run, shared).detach();
        threadStarted = true;
    }
}

void HostResolver::cancel()
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    shared->request.reset();
}

void HostResolver::sendFailed() const noexcept
{
    // Woken without the lock, so a wake-up may come just before the thread waits and
    // be missed; the next failed datagram wakes it again, and the wait ends on its
    // deadline in any case.
    shared->sendFailed.store (true);
    shared->changed.notify_all();
}

void HostResolver::run (std::shared_ptr<Shared> s)
{
    std::unique_lock<std::mutex> guard (s->lock);

    while (! s->quit)
    {
        if (! s->request.has_value())
        {
            s->changed.wait (guard);
            continue;
        }

        // Woken by a new request, a failed datagram, new intervals or the end: the
        // deadline is worked out afresh each time round.
        if (const auto due = s->due(); Shared::Clock::now() < due)
        {
            s->changed.wait_until (guard, due);
            continue;
        }

        const auto request = *s->request;
        const auto lookUp = s->lookUp;
        s->sendFailed.store (false);

        // The slow part, without the lock: requests and destruction go on meanwhile.
        guard.unlock();
        const auto result = lookUp (request.host, request.port);
        guard.lock();

        if (s->quit)
            break;

        if (s->onResult != nullptr)
            s->onResult (request.ticket, result);

        // A newer request that came meanwhile is looked up at once.
        if (s->request.has_value() && s->request->ticket == request.ticket)
        {
            s->lookedUp = true;
            s->lastFound = result.has_value();
            s->lastLookUp = Shared::Clock::now();
        }
    }
}
