#include "engine/tracking/TrackingEngine.h"

#include <algorithm>

// The outputs' configuration: made on the message thread from the outputs' settings
// and published whole, with the destinations it keeps or makes.

void TrackingEngine::setOutputs (const OutputSettings& main, const std::vector<OutputSettings>& receivers)
{
    // Only the message thread replaces the configuration, so the one in force stays so
    // while the new one is made; samples keep it, with its messages, until it is published.
    const auto current = std::atomic_load (&outputConfig);
    auto config = std::make_shared<OutputConfig>();

    const auto& was = current->main.destination;
    const auto sameMain = was->getHost() == main.host && was->getPort() == main.port;
    config->main = { std::make_shared<const OutputMessages> (main),
                     sameMain ? was : makeDestination (main.host, main.port, was.get()) };

    // The receivers' destinations in force, each free to be taken over once by a
    // receiver aimed at the same host and port.
    std::vector<std::shared_ptr<OutputDestination>> previous;

    for (auto& receiver : current->receivers)
        previous.push_back (receiver.destination);

    config->receivers.reserve (receivers.size());

    for (const auto& settings : receivers)
    {
        const auto same = std::find_if (previous.begin(), previous.end(), [&settings] (const auto& d)
        {
            return d->getHost() == settings.host && d->getPort() == settings.port;
        });

        std::shared_ptr<OutputDestination> destination;

        if (same != previous.end())
        {
            destination = *same;
            previous.erase (same);
        }
        else
        {
            destination = makeDestination (settings.host, settings.port, nullptr);
        }

        config->receivers.push_back ({ std::make_shared<const OutputMessages> (settings), std::move (destination) });
    }

    publishConfig (std::move (config));
}

void TrackingEngine::publishConfig (std::shared_ptr<const OutputConfig> config)
{
    const auto isLimited = [] (const Output& o) { return o.messages->getSettings().maxRate > 0.0; };
    const auto limited = isLimited (config->main)
                         || std::any_of (config->receivers.begin(), config->receivers.end(), isLimited);

    std::atomic_store (&outputConfig, std::move (config));

    // The due sender runs from the first limit on; a running one looks at the new
    // limits and destinations at once.
    if (limited)
        startDueSender();

    if (dueSender.joinable())
    {
        {
            const std::lock_guard<std::mutex> lock (senderLock);
            ++dueSenderWakes;
        }

        dueWake.notify_one();
    }
}

std::shared_ptr<OutputDestination> TrackingEngine::makeDestination (const juce::String& host, int port,
                                                                    const OutputDestination* previous)
{
    auto destination = std::make_shared<OutputDestination> (senderLock, destinationOptions);
    destination->aim (host, port, previous);
    return destination;
}

void TrackingEngine::forEachDestination (const std::function<void (OutputDestination&)>& visit)
{
    // Only the message thread replaces the configuration, so these stay in force.
    const auto current = std::atomic_load (&outputConfig);

    visit (*current->main.destination);

    for (auto& receiver : current->receivers)
        visit (*receiver.destination);
}

void TrackingEngine::setHostLookUp (HostResolver::LookUp lookUp, int retryIntervalMs, int refreshIntervalMs)
{
    destinationOptions.lookUp = std::move (lookUp);
    destinationOptions.retryIntervalMs = retryIntervalMs;
    destinationOptions.refreshIntervalMs = refreshIntervalMs;
    forEachDestination ([this] (OutputDestination& d) { d.setOptions (destinationOptions); });
}

void TrackingEngine::setSocketOpener (std::function<UdpSockets::OpenedSocket()> openSocket)
{
    destinationOptions.openSocket = std::move (openSocket);
    forEachDestination ([this] (OutputDestination& d) { d.setOptions (destinationOptions); });
}
