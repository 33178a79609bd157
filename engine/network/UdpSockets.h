#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

/** What the engine needs from UDP beyond juce::DatagramSocket: an input port that no
    other socket can share, a destination looked up once rather than per datagram, and
    the system's own answer when a socket cannot be had or a datagram does not leave.
    Every platform difference (errno or WSAGetLastError, their texts) stays in here. */
namespace UdpSockets
{
    /** [message thread] Binds socket to port for itself alone. JUCE switches address
        reuse on for every socket, which lets a second program bind a port already in
        use and then takes each datagram away from one of the two; here reuse is
        switched off (on Windows exclusive use is switched on), so the bind fails while
        any other socket holds the port, whatever options that socket used.

        Port 0 asks for an ephemeral port that no other socket holds: two reusing
        sockets bound to port 0 can be given the same one, and then one of them
        receives the datagrams meant for the other. An empty localAddress binds to
        every interface. */
    bool bindExclusively (juce::DatagramSocket& socket, int port, const juce::String& localAddress = {});

    /** [any thread] Asks for a receive buffer of the given size in place of the 64 KiB
        JUCE gives every socket; the system may cap it (Linux at net.core.rmem_max).
        Returns the size granted, or 0 when the socket refused. */
    int setReceiveBufferSize (juce::DatagramSocket& socket, int bytes);

    /** An IPv4 address and UDP port, both in network byte order. */
    struct Destination
    {
        juce::uint32 address = 0;
        juce::uint16 port = 0;
    };

    /** [message thread] Looks host up once. A numeric IPv4 address is converted without
        any lookup; a name goes to the system's resolver, which may block. IPv4 only, as
        JUCE's datagram sockets are. Nothing when the host does not resolve or the port
        is not 1 to 65535. */
    std::optional<Destination> resolve (const juce::String& host, int port);

    /** [any thread] The same for a numeric IPv4 address only: never asks the network,
        never waits. Nothing for a name, an empty host or a port outside 1 to 65535. */
    std::optional<Destination> resolveNumeric (const juce::String& host, int port);

    /** A socket for sending, or the system's error code (never 0) for why there is none. */
    struct OpenedSocket
    {
        std::unique_ptr<juce::DatagramSocket> socket;
        int error = 0;
    };

    /** [message thread] As juce::OSCSender::connect: a fresh socket on an ephemeral local
        port, bound for itself alone (see bindExclusively), so it can never take datagrams
        meant for another program's socket. */
    OpenedSocket openSendingSocket();

    /** [any thread] Writes one datagram from socket to destination, without any lookup
        and without allocating. Returns 0 when the system took it, else the system's
        error code (ENETUNREACH, ENOBUFS, WSAENETUNREACH ...). */
    int sendTo (juce::DatagramSocket& socket, const Destination& destination,
                const void* data, int size) noexcept;

    /** One datagram's bytes, for sendAll. */
    struct Datagram
    {
        const char* data = nullptr;
        int size = 0;
    };

    /** [any thread] Writes count datagrams, in order, from socket to destination,
        without any lookup and without allocating: on Linux with one sendmmsg (another
        only past a datagram the system refused), elsewhere one sendTo each. A refused
        datagram does not hold up the ones after it. Returns what sendTo would have
        for the last datagram (0 when it left); failed says whether any was refused. */
    int sendAll (juce::DatagramSocket& socket, const Destination& destination,
                 const Datagram* datagrams, int count, bool& failed) noexcept;

    /** [any thread] The system's words for an error code that sendTo or
        openSendingSocket returned, such as "Network is unreachable". */
    juce::String describeError (int error);
}
