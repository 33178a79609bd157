#include "engine/network/DatagramReceiver.h"


#if JUCE_WINDOWS
 #include <winsock2.h>
 #include <ws2tcpip.h>
#else
 #include <cerrno>
 #include <fcntl.h>
 #include <netinet/in.h>
 #include <poll.h>
 #include <sys/socket.h>
 #include <unistd.h>
#endif

#include <cstring>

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

bool DatagramReceiver::start (juce::DatagramSocket& socket, Callback callback,
                              const SenderFilter& senders, Refused refused)
{
    stop();

    if (socket.getRawSocketHandle() < 0 || ! openWakeUp())
        return false;

    if (buffer.empty())
        buffer.resize (slotSize * (size_t) slotsPerRead);

    socketHandle = socket.getRawSocketHandle();
    onDatagram = std::move (callback);
    allowed = senders;
    onRefused = std::move (refused);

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
    onRefused = nullptr;
}

bool DatagramReceiver::takes (const void* address, int length) const noexcept
{
    if (allowed.takesAny())
        return true;

    sockaddr_storage from {};
    std::memcpy (&from, address, (size_t) juce::jlimit (0, (int) sizeof (from), length));

    if (from.ss_family == AF_INET && length >= (int) sizeof (sockaddr_in))
        return allowed.takes (SenderAddress::fromIPv4 (reinterpret_cast<const std::uint8_t*> (
                                  &reinterpret_cast<const sockaddr_in*> (&from)->sin_addr)));

    if (from.ss_family == AF_INET6 && length >= (int) sizeof (sockaddr_in6))
        return allowed.takes (SenderAddress::fromIPv6 (reinterpret_cast<const std::uint8_t*> (
                                  &reinterpret_cast<const sockaddr_in6*> (&from)->sin6_addr)));

    // A sender the system did not name is no sender the list names.
    return false;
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
            sockaddr_storage from {};
            int fromLength = (int) sizeof (from);
            const auto count = ::recvfrom (socket, buffer.data(), (int) maxDatagramSize, 0,
                                           reinterpret_cast<sockaddr*> (&from), &fromLength);

            if (count >= 0)
            {
                if (takes (&from, fromLength))
                    onDatagram (buffer.data(), (size_t) count);
                else if (onRefused != nullptr)
                    onRefused();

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
    sockaddr_storage senders[slotsPerRead] {};

    for (int i = 0; i < slotsPerRead; ++i)
    {
        slots[i].iov_base = buffer.data() + slotSize * (size_t) i;
        slots[i].iov_len = maxDatagramSize;
        messages[i].msg_hdr.msg_iov = &slots[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_name = &senders[i];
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
        // The system writes each sender's length over the room it was given.
        for (auto& message : messages)
            message.msg_hdr.msg_namelen = sizeof (sockaddr_storage);

        const int count = ::recvmmsg (socketHandle, messages, slotsPerRead, MSG_DONTWAIT, nullptr);

        for (int i = 0; i < count; ++i)
        {
            if (takes (&senders[i], (int) messages[i].msg_hdr.msg_namelen))
                onDatagram (static_cast<const char*> (slots[i].iov_base), messages[i].msg_len);
            else if (onRefused != nullptr)
                onRefused();
        }
       #else
        for (int i = 0; i < batchSize; ++i)
        {
            sockaddr_storage from {};
            socklen_t fromLength = sizeof (from);
            const auto size = ::recvfrom (socketHandle, buffer.data(), maxDatagramSize, MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr*> (&from), &fromLength);

            if (size < 0)
                break;

            if (takes (&from, (int) fromLength))
                onDatagram (buffer.data(), (size_t) size);
            else if (onRefused != nullptr)
                onRefused();
        }
       #endif
    }
}
#endif
