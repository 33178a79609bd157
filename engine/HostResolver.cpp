#include "engine/HostResolver.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Everything the resolver's thread touches. The thread keeps it alive through its
// own shared_ptr, so it may outlive the HostResolver while a lookup finishes.
struct HostResolver::Shared
{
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
    LookUp lookUp = UdpSockets::resolve;
    int retryIntervalMs = defaultRetryIntervalMs;
    Result onResult;     // cleared when the owner goes
    bool quit = false;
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

void HostResolver::setLookUp (LookUp lookUp, int retryIntervalMs)
{
    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        shared->lookUp = std::move (lookUp);
        shared->retryIntervalMs = retryIntervalMs;
    }

    shared->changed.notify_all();
}

void HostResolver::request (std::uint64_t ticket, const juce::String& host, int port)
{
    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        shared->request = Shared::Request { ticket, host, port };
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

        const auto request = *s->request;
        const auto lookUp = s->lookUp;

        // The slow part, without the lock: requests and destruction go on meanwhile.
        guard.unlock();
        const auto result = lookUp (request.host, request.port);
        guard.lock();

        if (s->quit)
            break;

        if (s->onResult != nullptr)
            s->onResult (request.ticket, result);

        const auto stillWanted = [&s, &request]
        {
            return s->request.has_value() && s->request->ticket == request.ticket;
        };

        if (! stillWanted())
            continue;   // a newer request came meanwhile: look that one up at once

        if (result.has_value())
        {
            s->request.reset();
            continue;
        }

        // Not found: try again later, or sooner for a new request or the end.
        s->changed.wait_for (guard, std::chrono::milliseconds (s->retryIntervalMs),
                             [&s, &stillWanted] { return s->quit || ! stillWanted(); });
    }
}
