#include "engine/tracking/TrackingEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>

// The due sender: the engine's own thread that sends, once their slots come, the
// poses the destinations' rate limits keep back. The input threads only wake it.

void TrackingEngine::sendWhenDue (double dueTime)
{
    // [input thread, holding senderLock] Wakes the due sender only for a slot earlier
    // than the one it sleeps until: once a slot, not once a sample.
    if (dueTime < dueSenderWaitsUntil)
    {
        dueSenderWaitsUntil = dueTime;
        ++dueSenderWakes;
        dueWake.notify_one();
    }
}

void TrackingEngine::sendDue (const Output& output, double now, double& earliest)
{
    // [due sender, holding senderLock]
    OutputDestination::Pose pose;

    if (output.destination->takeDue (now, output.messages->getSettings().maxRate, pose))
        sendPose (output, pose);

    earliest = std::min (earliest, output.destination->dueTime());
}

void TrackingEngine::runDueSender()
{
    // [due sender] Each round takes the configuration in force, sends what is due and
    // sleeps until the next slot, a sample's earlier one, or a new configuration. The
    // configuration is let go of outside the lock: the last owner of a destination
    // destroys it, which waits for its resolver, whose results take senderLock.
    std::uint64_t seen = 0;

    for (;;)
    {
        {
            const std::lock_guard<std::mutex> lock (senderLock);

            if (dueSenderStopping)
                return;

            seen = dueSenderWakes;
        }

        const auto config = std::atomic_load (&outputConfig);
        std::unique_lock<std::mutex> lock (senderLock);

        if (dueSenderStopping || config == nullptr)
            return;

        const auto now = clock.load (std::memory_order_relaxed)();
        auto earliest = std::numeric_limits<double>::infinity();
        sendDue (config->main, now, earliest);

        for (const auto& receiver : config->receivers)
            sendDue (receiver, now, earliest);

        dueSenderWaitsUntil = earliest;
        const auto woken = [this, seen] { return dueSenderStopping || dueSenderWakes != seen; };

        // A clock of a test's own may stand still: the slot is looked at again after
        // at most a period's real time anyway.
        if (std::isinf (earliest))
            dueWake.wait (lock, woken);
        else
            dueWake.wait_for (lock, std::chrono::duration<double> (juce::jlimit (0.0, 1.0, earliest - now)), woken);
    }
}

void TrackingEngine::startDueSender()
{
    if (dueSender.joinable())
        return;

    // Without a thread to spare the samples still go out at their slots; only the last
    // of a motion then waits for the next sample.
    try
    {
        dueSender = std::thread ([this] { runDueSender(); });
    }
    catch (const std::system_error&)
    {
    }
}

void TrackingEngine::stopDueSender()
{
    if (! dueSender.joinable())
        return;

    {
        const std::lock_guard<std::mutex> lock (senderLock);
        dueSenderStopping = true;
    }

    dueWake.notify_one();
    dueSender.join();
}
