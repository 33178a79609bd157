#include "engine/UdpSockets.h"

#if JUCE_WINDOWS
 #include <winsock2.h>
 #include <ws2tcpip.h>
#else
 #include <netdb.h>
 #include <netinet/in.h>
 #include <sys/socket.h>
#endif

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

    return (int) ::sendto ((NativeSocket) handle, static_cast<const char*> (data), (DatagramSize) size, 0,
                           reinterpret_cast<const sockaddr*> (&to), sizeof (to));
}
}
