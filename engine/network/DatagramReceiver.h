#pragma once

#include "logic/input/SenderFilter.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

/**
    Reads the datagrams that arrive on one bound UDP socket, on a thread of its own,
    and hands each to a callback straight from a buffer that is reused: nothing is
    allocated or copied per datagram. On Linux one system call reads up to batchSize
    datagrams (recvmmsg), so a flood on the port costs the thread far fewer calls
    than datagrams.

    The thread sleeps until a datagram or the stop request comes (POSIX: poll on the
    socket and on a wake-up pipe; Windows: the socket's read event and a stop event),
    so stop returns as soon as the callback in progress, if any, has returned. The
    socket is only ever read by that thread and must stay open until stop returns.
*/
class DatagramReceiver
{
public:
    /** Called on the receiving thread for every datagram, in arrival order. The bytes
        are valid only during the call. */
    using Callback = std::function<void (const char* data, size_t size)>;

    /** Called on the receiving thread, in place of the callback, for each datagram
        from a sender the filter given to start does not take. */
    using Refused = std::function<void()>;

    /** The largest datagram read whole, as juce::OSCReceiver read them; IPv4 carries
        no larger. */
    static constexpr size_t maxDatagramSize = 65535;

    /** Datagrams taken by one read where the platform can (recvmmsg). */
    static constexpr int batchSize = 16;

    DatagramReceiver();

    /** Stops the thread if it still runs. */
    ~DatagramReceiver();

    /** [message thread] Starts reading socket, which must be bound, and calls callback
        for each datagram whose sender senders takes (by default every sender), refused
        for each other one. A receiver already running is stopped first. False when
        the thread could not be set up; nothing runs then. */
    bool start (juce::DatagramSocket& socket, Callback callback,
                const SenderFilter& senders = {}, Refused refused = {});

    /** [message thread] Wakes the thread and waits for it to end: once this returns no
        callback runs and the socket is no longer touched. Harmless when stopped. */
    void stop();

    /** [message thread] True between a successful start and stop. */
    bool isRunning() const noexcept   { return thread != nullptr; }

private:
    // A juce::Thread, as juce::OSCReceiver's was: on Windows a thread started by the
    // C runtime computes with the same floating-point precision as that one did.
    struct ReceivingThread  : public juce::Thread
    {
        explicit ReceivingThread (DatagramReceiver& r)  : juce::Thread ("UDP input"), receiver (r) {}
        void run() override   { receiver.run(); }
        DatagramReceiver& receiver;
    };

    void run();
    bool takes (const void* address, int length) const noexcept;
    bool openWakeUp();
    void closeWakeUp();

    // Set by start before the thread runs, and only read by it: they never change
    // while it runs.
    Callback onDatagram;
    SenderFilter allowed;
    Refused onRefused;
    int socketHandle = -1;
    std::unique_ptr<ReceivingThread> thread;

    // batchSize slots of maxDatagramSize bytes; the receiving thread alone uses it
    // while it runs. Its pages are touched only as far as datagrams reach.
    std::vector<char> buffer;

   #if JUCE_WINDOWS
    void* readEvent = nullptr;   // WSAEVENT of the socket's FD_READ
    void* stopEvent = nullptr;   // set by stop
   #else
    int wakeRead = -1, wakeWrite = -1;   // a byte written by stop ends the wait
   #endif

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DatagramReceiver)
};
