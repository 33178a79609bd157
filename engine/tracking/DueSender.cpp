#include "engine/tracking/DueSender.h"

#include <chrono>
#include <cmath>
#include <system_error>

DueSender::DueSender (std::mutex& sendersLock, Client& c)
    : lock (sendersLock),
      client (c)
{
}

DueSender::~DueSender()
{
    stop();
}

void DueSender::start()
{
    if (thread.joinable())
        return;

    try
    {
        thread = std::thread ([this] { run(); });
    }
    catch (const std::system_error&)
    {
    }
}

void DueSender::stop()
{
    if (! thread.joinable())
        return;

    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }

    woken.notify_one();
    thread.join();
}

void DueSender::wake()
{
    if (! thread.joinable())
        return;

    {
        const std::lock_guard<std::mutex> guard (lock);
        ++wakes;
    }

    woken.notify_one();
}

void DueSender::run()
{
    // [due sender] Each round holds the configuration in force, sends what is due and
    // sleeps until the next slot, a sample's earlier one, or a new configuration.
    std::uint64_t seen = 0;

    for (;;)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);

            if (stopping)
                return;

            seen = wakes;
        }

        // Declared before the lock, so it is let go of after the lock.
        const auto held = client.hold();
        std::unique_lock<std::mutex> guard (lock);

        if (stopping || held == nullptr)
            return;

        const auto now = client.now();
        const auto earliest = client.sendDue (held.get(), now);
        waitsUntil = earliest;
        const auto isWoken = [this, seen] { return stopping || wakes != seen; };

        // A clock of a test's own may stand still: the slot is looked at again after
        // at most a period's real time anyway.
        if (std::isinf (earliest))
            woken.wait (guard, isWoken);
        else
            woken.wait_for (guard, std::chrono::duration<double> (juce::jlimit (0.0, 1.0, earliest - now)), isWoken);
    }
}
