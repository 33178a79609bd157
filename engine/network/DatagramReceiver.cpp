#include "engine/network/DatagramReceiver.h"


#if JUCE_WINDOWS
 #include <winsock2.h>
#else
 #include <cerrno>
 #include <fcntl.h>
 #include <poll.h>
 #include <sys/socket.h>
 #include <unistd.h>
#endif

namespace
{
#if JUCE_LINUX
    constexpr int slotsPerRead = DatagramReceiver::batchSize;
#else
    constexpr int slotsPerRead = 1;
#endif

    constexpr size_t slotSize = DatagramReceiver::maxDatagramSize + 1;
}

DatagramReceiver::DatagramReceiver() = default;

DatagramReceiver::~DatagramReceiver()
{
    stop();
}

bool DatagramReceiver::start (juce::DatagramSocket& socket, Callback callback)
{
    stop();

    if (socket.getRawSocketHandle() < 0 || ! openWakeUp())
        return false;

    if (buffer.empty())
        buffer.resize (slotSize * (size_t) slotsPerRead);

    socketHandle = socket.getRawSocketHandle();
    onDatagram = std::move (callback);

   #if JUCE_WINDOWS
    // The socket turns non-blocking here; only this receiver reads it.
    if (WSAEventSelect ((SOCKET) socketHandle, (WSAEVENT) readEvent, FD_READ) != 0)
    {
        closeWakeUp();
        return false;
    }
   #endif

    thread = std::make_unique<ReceivingThread> (*this);

    if (! thread->startThread())
    {
        thread.reset();

       #if JUCE_WINDOWS
        WSAEventSelect ((SOCKET) socketHandle, nullptr, 0);
       #endif

        closeWakeUp();
        return false;
    }

    return true;
}

void DatagramReceiver::stop()
{
    if (thread == nullptr)
        return;

   #if JUCE_WINDOWS
    SetEvent ((HANDLE) stopEvent);
   #else
    const char wake = 1;

    while (::write (wakeWrite, &wake, 1) < 0 && errno == EINTR)
    {
    }
   #endif

    thread->waitForThreadToExit (-1);
    thread.reset();

   #if JUCE_WINDOWS
    WSAEventSelect ((SOCKET) socketHandle, nullptr, 0);
   #endif

    closeWakeUp();
    socketHandle = -1;
    onDatagram = nullptr;
}

#if JUCE_WINDOWS
bool DatagramReceiver::openWakeUp()
{
    readEvent = WSACreateEvent();
    stopEvent = CreateEventW (nullptr, TRUE, FALSE, nullptr);

    if (readEvent != WSA_INVALID_EVENT && stopEvent != nullptr)
        return true;

    closeWakeUp();
    return false;
}

void DatagramReceiver::closeWakeUp()
{
    if (readEvent != nullptr && readEvent != WSA_INVALID_EVENT)
        WSACloseEvent ((WSAEVENT) readEvent);

    if (stopEvent != nullptr)
        CloseHandle ((HANDLE) stopEvent);

    readEvent = stopEvent = nullptr;
}

void DatagramReceiver::run()
{
    const auto socket = (SOCKET) socketHandle;
    WSAEVENT events[] { (WSAEVENT) stopEvent, (WSAEVENT) readEvent };

    for (;;)
    {
        const auto woken = WSAWaitForMultipleEvents (2, events, FALSE, WSA_INFINITE, FALSE);

        if (woken != WSA_WAIT_EVENT_0 + 1)
            return;   // stop, or the wait itself failed

        // Reset before reading: a datagram that comes during the reads below sets it
        // again. At most a batch, then the stop event is looked at again; the last
        // recv sets the read event anew while more is waiting.
        WSAResetEvent ((WSAEVENT) readEvent);

        for (int i = 0; i < batchSize; ++i)
        {
            const auto count = ::recv (socket, buffer.data(), (int) maxDatagramSize, 0);

            if (count >= 0)
            {
                onDatagram (buffer.data(), (size_t) count);
                continue;
            }

            // A datagram larger than the buffer is dropped, as recv reports it; an
            // ICMP error from an earlier send is no reason to stop reading either.
            const auto error = WSAGetLastError();

            if (error != WSAEMSGSIZE && error != WSAECONNRESET)
                break;
        }
    }
}
#else
bool DatagramReceiver::openWakeUp()
{
    int fds[2];

    if (::pipe (fds) != 0)
        return false;

    for (const int fd : fds)
    {
        ::fcntl (fd, F_SETFD, FD_CLOEXEC);
        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
    }

    wakeRead = fds[0];
    wakeWrite = fds[1];
    return true;
}

void DatagramReceiver::closeWakeUp()
{
    for (int* fd : { &wakeRead, &wakeWrite })
    {
        if (*fd >= 0)
            ::close (*fd);

        *fd = -1;
    }
}

void DatagramReceiver::run()
{
   #if JUCE_LINUX
    mmsghdr messages[slotsPerRead] {};
    iovec slots[slotsPerRead] {};

    for (int i = 0; i < slotsPerRead; ++i)
    {
        slots[i].iov_base = buffer.data() + slotSize * (size_t) i;
        slots[i].iov_len = maxDatagramSize;
        messages[i].msg_hdr.msg_iov = &slots[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
   #endif

    pollfd waitFor[] { { socketHandle, POLLIN, 0 }, { wakeRead, POLLIN, 0 } };

    for (;;)
    {
        if (::poll (waitFor, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;

            return;
        }

        if (waitFor[1].revents != 0 || (waitFor[0].revents & POLLNVAL) != 0)
            return;

        // One batch, then the wait again: it returns at once while more is waiting,
        // and a stop request is seen within a batch however hard the port is flooded.
       #if JUCE_LINUX
        const int count = ::recvmmsg (socketHandle, messages, slotsPerRead, MSG_DONTWAIT, nullptr);

        for (int i = 0; i < count; ++i)
            onDatagram (static_cast<const char*> (slots[i].iov_base), messages[i].msg_len);
       #else
        for (int i = 0; i < batchSize; ++i)
        {
            const auto size = ::recv (socketHandle, buffer.data(), maxDatagramSize, MSG_DONTWAIT);

            if (size < 0)
                break;

            onDatagram (buffer.data(), (size_t) size);
        }
       #endif
    }
}
#endif
