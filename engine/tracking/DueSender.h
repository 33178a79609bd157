#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

/**
    The thread that sends, once their slots come, the poses the rate limits keep back.
    It sleeps until the earliest slot; a sample wakes it only for an earlier one, and a
    new configuration wakes it to look at the new limits.

    Each round it asks its client to hold what it sends through (the configuration in
    force), outside the lock, then to send what is due under the lock; what it held is
    let go of outside the lock again, since the last owner of a destination destroys
    it, which waits for its resolver, whose results take that lock.

    Threads: start, stop and wake on the message thread; wakeFor on the sending threads
    holding the lock; the rounds on the thread of its own.
*/
class DueSender
{
public:
    /** What the thread sends through. */
    struct Client
    {
        virtual ~Client() = default;

        /** [due sender, without the lock] Keeps what the round sends through alive;
            nothing ends the thread. */
        virtual std::shared_ptr<const void> hold() = 0;

        /** [due sender, holding the lock] Seconds on the senders' clock. */
        virtual double now() = 0;

        /** [due sender, holding the lock] Sends what is due by now through held;
            returns the next slot (infinity when none is kept). */
        virtual double sendDue (const void* held, double now) = 0;
    };

    /** [message thread] Not started yet. The lock and the client must outlive it. */
    DueSender (std::mutex& sendersLock, Client& client);

    /** [message thread] Stops the thread. */
    ~DueSender();

    /** [message thread] Starts the thread, once. Without a thread to spare the samples
        still go out at their slots; only the last of a motion then waits for the next
        sample. */
    void start();

    /** [message thread] Ends the thread: no round runs once this returns. */
    void stop();

    /** [message thread] True once started and until stopped. */
    bool isRunning() const noexcept   { return thread.joinable(); }

    /** [message thread] A new configuration: the thread looks at it at once. */
    void wake();

    /** [sending thread, holding the lock] A pose is kept for the slot at dueTime: wakes
        the thread only for a slot earlier than the one it sleeps until, so once a slot,
        not once a sample. */
    void wakeFor (double dueTime)
    {
        if (dueTime < waitsUntil)
        {
            waitsUntil = dueTime;
            ++wakes;
            woken.notify_one();
        }
    }

private:
    void run();

    std::mutex& lock;
    Client& client;

    // Guarded by lock: whether the thread is to stop, the slot it sleeps until and a
    // count bumped to wake it. The thread waits on woken under lock.
    std::condition_variable woken;
    bool stopping = false;
    double waitsUntil = std::numeric_limits<double>::infinity();
    std::uint64_t wakes = 0;

    std::thread thread;   // started and joined on the message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DueSender)
};
