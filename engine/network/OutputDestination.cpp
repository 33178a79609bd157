#include "engine/network/OutputDestination.h"

OutputDestination::OutputDestination (std::mutex& ownersLock, const Options& initialOptions)
    : lock (ownersLock),
      options (initialOptions)
{
    resolver.setLookUp (options.lookUp, options.retryIntervalMs, options.refreshIntervalMs);
}

OutputDestination::~OutputDestination() = default;

void OutputDestination::aim (const juce::String& newHost, int newPort, const OutputDestination* previous)
{
    if (aimed && newHost == host && newPort == port)
        return;

    aimed = true;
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

    auto opened = options.openSocket();
    std::uint64_t newTicket = 0;
    bool knownNow = false;

    {
        const std::lock_guard<std::mutex> guard (lock);
        std::swap (socket, opened.socket);
        openError = opened.error;
        sendError.store (0);
        newTicket = ++ticket;
        lookupRunning = false;
        byName = needsLookUp;

        // The address that serves until a lookup ends: this destination's own, or the
        // one it takes over from.
        if (previous != nullptr && previous != this)
        {
            address = previous->address;
            resolvedHost = previous->resolvedHost;
        }

        if (needsLookUp && host == resolvedHost && address.has_value())
        {
            // Only the port changed: the address found for this name still holds, and
            // is looked up again only when a found name's next lookup is due.
            address->port = juce::ByteOrder::swapIfLittleEndian ((juce::uint16) port);
            lookupHost = host;
            knownNow = true;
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
        resolver.request (newTicket, host, port, knownNow);
    else
        resolver.cancel();
}

void OutputDestination::setOptions (const Options& newOptions)
{
    options = newOptions;
    resolver.setLookUp (options.lookUp, options.retryIntervalMs, options.refreshIntervalMs);
}

void OutputDestination::reopenIfClosed()
{
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (socket != nullptr || openError == 0)
            return;   // open, or never aimed
    }

    // Opened outside the lock, so the sending thread never waits for the system.
    auto opened = options.openSocket();

    const std::lock_guard<std::mutex> guard (lock);
    std::swap (socket, opened.socket);
    openError = opened.error;
}

void OutputDestination::found (std::uint64_t forTicket, const std::optional<UdpSockets::Destination>& result)
{
    // [resolver thread]
    const std::lock_guard<std::mutex> guard (lock);

    if (forTicket != ticket)
        return;   // the aim changed meanwhile

    lookupRunning = false;

    if (! result.has_value() && address.has_value() && resolvedHost == lookupHost)
        return;   // a name found before: its last good address serves until a lookup finds it again

    address = result;
    resolvedHost = result.has_value() ? lookupHost : juce::String();
    state = result.has_value() ? EngineStatus::Output::sending : EngineStatus::Output::hostNotFound;
}

void OutputDestination::send (const UdpSockets::Datagram* datagrams, int count) const noexcept
{
    if (socket == nullptr || ! address.has_value() || count <= 0)
        return;

    bool failed = false;
    const auto error = UdpSockets::sendAll (*socket, *address, datagrams, count, failed);
    sendError.store (error, std::memory_order_relaxed);

    // No route, or an address that no longer answers: perhaps the name has moved.
    if (failed && byName)
        resolver.sendFailed();
}

EngineStatus::Output OutputDestination::getState() const noexcept
{
    if (state != EngineStatus::Output::sending)
        return state;

    if (socket == nullptr)
        return EngineStatus::Output::noSocket;

    if (sendError.load (std::memory_order_relaxed) != 0)
        return EngineStatus::Output::notSent;

    return state;
}

int OutputDestination::getError() const noexcept
{
    return socket == nullptr ? openError : sendError.load (std::memory_order_relaxed);
}
