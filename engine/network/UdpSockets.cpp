#include "engine/network/UdpSockets.h"

#if JUCE_WINDOWS
 #include <winsock2.h>
 #include <ws2tcpip.h>
 #include <windows.h>
#else
 #include <netdb.h>
 #include <netinet/in.h>
 #include <sys/socket.h>
 #include <cerrno>
#endif

#include <algorithm>
#include <cstring>

namespace
{
#if JUCE_WINDOWS
using NativeSocket = SOCKET;
using DatagramSize = int;
using OptionLength = int;
#else
using NativeSocket = int;
using DatagramSize = size_t;
using OptionLength = socklen_t;
#endif

// The calling thread's error code of its last socket call.
int lastSocketError() noexcept
{
   #if JUCE_WINDOWS
    return WSAGetLastError();
   #else
    return errno;
   #endif
}

bool setSocketOption (int handle, int option, int value)
{
    return ::setsockopt ((NativeSocket) handle, SOL_SOCKET, option,
                         reinterpret_cast<const char*> (&value), sizeof (value)) == 0;
}

std::optional<UdpSockets::Destination> lookUp (const juce::String& host, int port, int flags)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = flags;

    addrinfo* info = nullptr;

    if (::getaddrinfo (host.toRawUTF8(), nullptr, &hints, &info) != 0 || info == nullptr)
        return std::nullopt;

    std::optional<UdpSockets::Destination> result;

    if (info->ai_family == AF_INET && info->ai_addrlen >= sizeof (sockaddr_in))
    {
        sockaddr_in address;
        std::memcpy (&address, info->ai_addr, sizeof (address));
        result = UdpSockets::Destination { address.sin_addr.s_addr, htons ((juce::uint16) port) };
    }

    ::freeaddrinfo (info);
    return result;
}
}

namespace UdpSockets
{
bool bindExclusively (juce::DatagramSocket& socket, int port, const juce::String& localAddress)
{
    const auto handle = socket.getRawSocketHandle();

    if (handle < 0 || ! setSocketOption (handle, SO_REUSEADDR, 0))
        return false;

   #if JUCE_WINDOWS && defined (SO_EXCLUSIVEADDRUSE)
    // Without it a later socket that asks for address reuse could still take the port over.
    if (! setSocketOption (handle, SO_EXCLUSIVEADDRUSE, 1))
        return false;
   #endif

    return socket.bindToPort (port, localAddress);
}

int setReceiveBufferSize (juce::DatagramSocket& socket, int bytes)
{
    const auto handle = socket.getRawSocketHandle();

    if (handle < 0 || ! setSocketOption (handle, SO_RCVBUF, bytes))
        return 0;

    int granted = 0;
    OptionLength length = sizeof (granted);

    if (::getsockopt ((NativeSocket) handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*> (&granted), &length) != 0)
        return 0;

    return granted;
}

std::optional<Destination> resolve (const juce::String& host, int port)
{
    // A dotted address needs no resolver, so it never touches the network.
    if (const auto numeric = resolveNumeric (host, port))
        return numeric;

    if (host.isEmpty() || port < 1 || port > 65535)
        return std::nullopt;

    return lookUp (host, port, 0);
}

std::optional<Destination> resolveNumeric (const juce::String& host, int port)
{
    if (host.isEmpty() || port < 1 || port > 65535)
        return std::nullopt;

    return lookUp (host, port, AI_NUMERICHOST);
}

int sendTo (juce::DatagramSocket& socket, const Destination& destination,
            const void* data, int size) noexcept
{
    const auto handle = socket.getRawSocketHandle();

    if (handle < 0)
        return -1;

    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = destination.port;
    to.sin_addr.s_addr = destination.address;

    if (::sendto ((NativeSocket) handle, static_cast<const char*> (data), (DatagramSize) size, 0,
                  reinterpret_cast<const sockaddr*> (&to), sizeof (to)) >= 0)
        return 0;

    // Never 0, so a failure can never read as a datagram that left.
    const auto error = lastSocketError();
    return error != 0 ? error : -1;
}

int sendAll (juce::DatagramSocket& socket, const Destination& destination,
             const Datagram* datagrams, int count, bool& failed) noexcept
{
    failed = false;
    int error = 0;

   #if JUCE_LINUX
    const auto handle = socket.getRawSocketHandle();

    if (handle < 0)
    {
        failed = count > 0;
        return count > 0 ? -1 : 0;
    }

    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = destination.port;
    to.sin_addr.s_addr = destination.address;

    // The few datagrams of one sample: never more than an output has messages.
    constexpr int most = 8;
    mmsghdr messages[most] {};
    iovec vectors[most] {};

    for (int first = 0; first < count;)
    {
        const auto n = (std::min) (most, count - first);

        for (int i = 0; i < n; ++i)
        {
            vectors[i].iov_base = const_cast<char*> (datagrams[first + i].data);
            vectors[i].iov_len = (size_t) datagrams[first + i].size;
            messages[i].msg_hdr = {};
            messages[i].msg_hdr.msg_name = &to;
            messages[i].msg_hdr.msg_namelen = sizeof (to);
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }

        // The system takes datagrams until one fails, and says only how many it took:
        // the failing one is written again alone for its error, then the rest go on.
        const auto sent = ::sendmmsg (handle, messages, (unsigned int) n, 0);

        if (sent > 0)
        {
            first += sent;
            error = 0;
        }
        else
        {
            const auto e = lastSocketError();
            error = e != 0 ? e : -1;
            failed = true;
            ++first;
        }
    }
   #else
    for (int i = 0; i < count; ++i)
    {
        error = sendTo (socket, destination, datagrams[i].data, datagrams[i].size);
        failed = failed || error != 0;
    }
   #endif

    return error;
}

OpenedSocket openSendingSocket()
{
    OpenedSocket opened;
    auto socket = std::make_unique<juce::DatagramSocket> (true);

    // Read at once: nothing between the failing call and here touches the error code.
    if (socket->getRawSocketHandle() < 0 || ! bindExclusively (*socket, 0))
    {
        const auto error = lastSocketError();
        opened.error = error != 0 ? error : -1;
        return opened;
    }

    opened.socket = std::move (socket);
    return opened;
}

juce::String describeError (int error)
{
   #if JUCE_WINDOWS
    // Winsock's codes are in the system's message table, in the user's language.
    wchar_t text[256] = {};
    const auto length = FormatMessageW (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, (DWORD) error, 0, text, (DWORD) juce::numElementsInArray (text), nullptr);
    auto words = length > 0 ? juce::String (text).trimEnd() : juce::String();
   #else
    auto words = error > 0 ? juce::String (std::strerror (error)) : juce::String();
   #endif

    // A title bar reads "not sent: Network is unreachable", without a closing full stop.
    words = words.trimCharactersAtEnd (".");
    return words.isNotEmpty() ? words : "error " + juce::String (error);
}
}
