#pragma once

#include "logic/input/SenderFilter.h"

#include <memory>
#include <optional>
#include <vector>

/**
    Looks the host names of a trackerFrom list up on a thread of its own, so the
    system's resolver (which can take many seconds when the network is down) never
    holds the caller nor, above all, the input's thread. Each address a name has
    (IPv4 and IPv6) becomes a network of that one address.

    A lookup still inside the resolver when the object goes, or when another request
    replaces it, finishes on its own and its result is dropped: nothing waits for it.
    [message thread] for all of it.
*/
class SenderNames
{
public:
    SenderNames();
    ~SenderNames();

    /** Looks names up, replacing any earlier request. */
    void lookUp (const juce::StringArray& names);

    /** Drops the request: no result comes. */
    void cancel();

    /** What one lookup found: each address a name has, and the names that gave none. */
    struct Found
    {
        std::vector<SenderFilter::Network> networks;
        juce::StringArray notFound;
    };

    /** What the last request found, once, when its lookup has ended; nothing while it
        runs or after it was taken. */
    std::optional<Found> takeResult();

private:
    struct Shared;
    std::shared_ptr<Shared> shared;
    std::uint64_t ticket = 0;

    JUCE_DECLARE_NON_COPYABLE (SenderNames)
};
