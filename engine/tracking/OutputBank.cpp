#include "engine/tracking/OutputBank.h"

#include <algorithm>
#include <chrono>
#include <limits>

OutputBank::OutputBank()
{
    auto first = std::make_shared<Outputs>();
    first->push_back ({ std::make_shared<const OutputMessages> (OutputSettings()), makeLane ({}, 0, nullptr) });
    outputs = std::move (first);
}

OutputBank::~OutputBank()
{
    // No kept pose is sent after this. The destinations go before sendersLock, which
    // their lookup results take.
    dueSender.stop();
    std::atomic_store (&outputs, std::shared_ptr<const Outputs>());
}

double OutputBank::steadyClock()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

void OutputBank::setClock (Clock newClock)
{
    clock.store (newClock != nullptr ? newClock : &OutputBank::steadyClock);
}

//==============================================================================
void OutputBank::setOutputs (const std::vector<OutputSettings>& destinations)
{
    // Only the message thread replaces the list, so the one in force stays so while the
    // new one is made; poses keep it, with its messages, until it is published.
    const auto current = std::atomic_load (&outputs);

    // The lanes in force that a new destination may take over: the first keeps the
    // first's, every later one takes a later one's aimed at the same place, once.
    std::vector<std::shared_ptr<Lane>> laterLanes;

    for (size_t i = 1; i < current->size(); ++i)
        laterLanes.push_back ((*current)[i].lane);

    auto list = std::make_shared<Outputs>();
    list->reserve (destinations.size());
    bool limited = false;

    for (size_t i = 0; i < destinations.size(); ++i)
    {
        const auto& settings = destinations[i];
        const auto aimedHere = [&settings] (const std::shared_ptr<Lane>& lane)
        {
            return lane->destination.getHost() == settings.host && lane->destination.getPort() == settings.port;
        };

        std::shared_ptr<Lane> lane;

        if (i == 0)
        {
            const auto& was = current->front().lane;
            lane = aimedHere (was) ? was : makeLane (settings.host, settings.port, &was->destination);
        }
        else if (const auto same = std::find_if (laterLanes.begin(), laterLanes.end(), aimedHere); same != laterLanes.end())
        {
            lane = *same;
            laterLanes.erase (same);
        }
        else
        {
            lane = makeLane (settings.host, settings.port, nullptr);
        }

        limited = limited || settings.maxRate > 0.0;
        list->push_back ({ std::make_shared<const OutputMessages> (settings), std::move (lane) });
    }

    std::atomic_store (&outputs, std::shared_ptr<const Outputs> (std::move (list)));

    // The due sender runs from the first limit on; a running one looks at the new
    // limits and destinations at once.
    if (limited)
        dueSender.start();

    dueSender.wake();
}

std::shared_ptr<OutputBank::Lane> OutputBank::makeLane (const juce::String& host, int port,
                                                        const OutputDestination* previous)
{
    auto lane = std::make_shared<Lane> (sendersLock, destinationOptions);
    lane->destination.aim (host, port, previous);
    return lane;
}

void OutputBank::forEachDestination (const std::function<void (OutputDestination&)>& visit)
{
    // Only the message thread replaces the list, so these stay in force.
    const auto current = std::atomic_load (&outputs);

    for (auto& output : *current)
        visit (output.lane->destination);
}

void OutputBank::setHostLookUp (HostResolver::LookUp lookUp, int retryIntervalMs, int refreshIntervalMs)
{
    destinationOptions.lookUp = std::move (lookUp);
    destinationOptions.retryIntervalMs = retryIntervalMs;
    destinationOptions.refreshIntervalMs = refreshIntervalMs;
    forEachDestination ([this] (OutputDestination& d) { d.setOptions (destinationOptions); });
}

void OutputBank::setSocketOpener (std::function<UdpSockets::OpenedSocket()> openSocket)
{
    destinationOptions.openSocket = std::move (openSocket);
    forEachDestination ([this] (OutputDestination& d) { d.setOptions (destinationOptions); });
}

//==============================================================================
void OutputBank::send (const SendRateLimit::Pose& pose, double now)
{
    // [an input's thread] Let go of after the lock (declared before it).
    const auto current = std::atomic_load (&outputs);

    const auto shown = current->front().messages->valuesFor (pose.relative, pose.angles);
    scaledRoll.store (shown.roll);
    scaledPitch.store (shown.pitch);
    scaledYaw.store (shown.yaw);

    const std::lock_guard<std::mutex> lock (sendersLock);

    // A destination with a rate limit may keep the pose for its slot instead.
    for (const auto& output : *current)
    {
        if (output.lane->limit.offer (pose, now, output.messages->getSettings().maxRate))
            sendPose (output, pose);
        else
            dueSender.wakeFor (output.lane->limit.dueTime());
    }
}

void OutputBank::sendPose (const Output& output, const SendRateLimit::Pose& pose)
{
    // [a sending thread, holding sendersLock] Each destination maps the same angles
    // into its own ranges, through the same code, with the settings in force now. Each
    // message is a datagram of its own, in the table's order; one whose address the
    // library rejected is skipped without holding up the others.
    const auto& messages = *output.messages;
    const auto values = messages.valuesFor (pose.relative, pose.angles);

    size_t total = 0;

    for (size_t k = 0; k < MessageKinds::count; ++k)
        if (const auto& message = messages.getMessage (k); message.sent && message.encoded)
            total += message.encoded->getSize();

    // The buffer grows only for a longer set of messages than any before, after a change.
    if (sendBuffer.size() < total)
        sendBuffer.resize (total);

    UdpSockets::Datagram datagrams[MessageKinds::count];
    int count = 0;
    auto* place = sendBuffer.data();

    for (size_t k = 0; k < MessageKinds::count; ++k)
    {
        const auto& message = messages.getMessage (k);

        if (! message.sent)
            continue;

        if (! message.encoded)
        {
            droppedForAddress.fetch_add (1, std::memory_order_relaxed);
            continue;
        }

        float args[MessageKinds::maxArguments];
        MessageKinds::kinds[k].arguments (messages.getSettings(), values, args);
        const auto size = message.encoded->getSize();
        message.encoded->write (args, place);
        datagrams[count++] = { place, (int) size };
        place += size;
    }

    output.lane->destination.send (datagrams, count);
}

std::shared_ptr<const void> OutputBank::hold()
{
    return std::atomic_load (&outputs);
}

double OutputBank::sendDue (const void* held, double now)
{
    // [due sender, holding sendersLock]
    auto earliest = std::numeric_limits<double>::infinity();

    for (const auto& output : *static_cast<const Outputs*> (held))
    {
        SendRateLimit::Pose pose;

        if (output.lane->limit.takeDue (now, output.messages->getSettings().maxRate, pose))
            sendPose (output, pose);

        earliest = std::min (earliest, output.lane->limit.dueTime());
    }

    return earliest;
}

//==============================================================================
void OutputBank::poll()
{
    forEachDestination ([] (OutputDestination& d) { d.reopenIfClosed(); });
}

std::vector<EngineStatus::Destination> OutputBank::describe() const
{
    const auto current = std::atomic_load (&outputs);
    std::vector<EngineStatus::Destination> states (current->size());
    std::vector<int> errors (current->size());

    for (size_t i = 0; i < current->size(); ++i)
    {
        const auto& output = (*current)[i];
        states[i].host = output.lane->destination.getHost();
        states[i].port = output.lane->destination.getPort();
        output.messages->describe (states[i].anyMessageOn, states[i].rejectedAddresses);
    }

    // Read under the lock, put into words after it: only codes cross from the sending
    // threads, and the words are made here.
    {
        const std::lock_guard<std::mutex> lock (sendersLock);

        for (size_t i = 0; i < current->size(); ++i)
        {
            const auto& destination = (*current)[i].lane->destination;
            states[i].output = destination.getState();
            states[i].lookupRunning = destination.isLookupRunning();
            errors[i] = destination.getError();
        }
    }

    for (size_t i = 0; i < states.size(); ++i)
    {
        const auto failed = states[i].output == EngineStatus::Output::noSocket
                            || states[i].output == EngineStatus::Output::notSent;
        states[i].failure = failed ? UdpSockets::describeError (errors[i]) : juce::String();
    }

    return states;
}
