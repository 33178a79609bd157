#include "engine/OutputDestination.h"

namespace
{
// As juce::OSCSender::connect: a fresh socket on an ephemeral local port, or none. The
// port is ours alone, so it can never take datagrams meant for another program's socket.
std::unique_ptr<juce::DatagramSocket> openOutputSocket()
{
    auto socket = std::make_unique<juce::DatagramSocket> (true);

    if (! UdpSockets::bindExclusively (*socket, 0))
        return nullptr;

    return socket;
}
}

OutputDestination::OutputDestination (std::mutex& ownersLock)
    : lock (ownersLock),
      socket (openOutputSocket())
{
}

OutputDestination::~OutputDestination() = default;

void OutputDestination::aim (const juce::String& newHost, int newPort)
{
    if (newHost == host && newPort == port)
        return;

    host = newHost;
    port = newPort;

    // A numeric address is converted here and now; only a name needs the resolver.
    auto newState = EngineStatus::Output::sending;
    const auto numeric = UdpSockets::resolveNumeric (host, port);
    bool needsLookUp = false;

    if (host.isEmpty())
        newState = EngineStatus::Output::noHost;
    else if (port < 1 || port > 65535)
        newState = EngineStatus::Output::invalidPort;
    else
        needsLookUp = ! numeric.has_value();

    auto newSocket = openOutputSocket();
    std::uint64_t newTicket = 0;

    {
        const std::lock_guard<std::mutex> guard (lock);
        std::swap (socket, newSocket);
        newTicket = ++ticket;
        lookupRunning = false;

        if (needsLookUp && host == resolvedHost && address.has_value())
        {
            // Only the port changed: the address found for this name still holds.
            address->port = juce::ByteOrder::swapIfLittleEndian ((juce::uint16) port);
            needsLookUp = false;
        }
        else if (needsLookUp)
        {
            // The last good address keeps serving until the lookup ends.
            lookupHost = host;
            lookupRunning = address.has_value();
            newState = lookupRunning ? EngineStatus::Output::sending : EngineStatus::Output::lookingUp;
        }
        else
        {
            address = numeric;
            resolvedHost.clear();
        }

        state = newState;
    }

    // Outside the lock: the resolver reports results holding its own lock and then
    // takes ours, so the two are never taken in the other order.
    if (needsLookUp)
        resolver.request (newTicket, host, port);
    else
        resolver.cancel();
}

void OutputDestination::setHostLookUp (HostResolver::LookUp lookUp, int retryIntervalMs)
{
    resolver.setLookUp (std::move (lookUp), retryIntervalMs);
}

void OutputDestination::found (std::uint64_t forTicket, const std::optional<UdpSockets::Destination>& result)
{
    // [resolver thread]
    const std::lock_guard<std::mutex> guard (lock);

    if (forTicket != ticket)
        return;   // the aim changed meanwhile

    lookupRunning = false;
    address = result;
    resolvedHost = result.has_value() ? lookupHost : juce::String();
    state = result.has_value() ? EngineStatus::Output::sending : EngineStatus::Output::hostNotFound;
}

void OutputDestination::send (const char* data, int size) const noexcept
{
    if (socket == nullptr || ! address.has_value())
        return;

    UdpSockets::sendTo (*socket, *address, data, size);
}

void OutputDestination::close()
{
    const std::lock_guard<std::mutex> guard (lock);
    socket.reset();
}
