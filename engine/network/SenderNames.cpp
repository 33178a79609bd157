#include "engine/network/SenderNames.h"

#if JUCE_WINDOWS
 #include <winsock2.h>
 #include <ws2tcpip.h>
#else
 #include <netdb.h>
 #include <netinet/in.h>
 #include <sys/socket.h>
#endif

#include <mutex>
#include <thread>

// What the request's thread and the message thread share, behind one lock: the
// ticket of the request in force and the result of its lookup.
struct SenderNames::Shared
{
    std::mutex lock;
    std::uint64_t wanted = 0;
    std::optional<SenderNames::Found> result;
};

namespace
{
    SenderNames::Found addressesOf (const juce::StringArray& names)
    {
        SenderNames::Found found;

        for (const auto& name : names)
        {
            addrinfo hints {};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_DGRAM;
            addrinfo* list = nullptr;

            if (::getaddrinfo (name.toRawUTF8(), nullptr, &hints, &list) != 0)
            {
                found.notFound.add (name);
                continue;
            }

            const auto before = found.networks.size();

            for (auto* info = list; info != nullptr; info = info->ai_next)
            {
                SenderFilter::Network network;

                if (info->ai_family == AF_INET && info->ai_addrlen >= sizeof (sockaddr_in))
                    network.address = SenderAddress::fromIPv4 (reinterpret_cast<const std::uint8_t*> (
                        &reinterpret_cast<const sockaddr_in*> (info->ai_addr)->sin_addr));
                else if (info->ai_family == AF_INET6 && info->ai_addrlen >= sizeof (sockaddr_in6))
                    network.address = SenderAddress::fromIPv6 (reinterpret_cast<const std::uint8_t*> (
                        &reinterpret_cast<const sockaddr_in6*> (info->ai_addr)->sin6_addr));
                else
                    continue;

                found.networks.push_back (network);
            }

            ::freeaddrinfo (list);

            if (found.networks.size() == before)
                found.notFound.add (name);
        }

        return found;
    }
}

SenderNames::SenderNames()  : shared (std::make_shared<Shared>()) {}

SenderNames::~SenderNames()
{
    cancel();
}

void SenderNames::lookUp (const juce::StringArray& names)
{
    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        shared->wanted = ++ticket;
        shared->result.reset();
    }

    // Detached: a resolver that hangs holds only its own copy of what it needs.
    std::thread ([state = shared, names, mine = ticket]
    {
        auto found = addressesOf (names);
        const std::lock_guard<std::mutex> guard (state->lock);

        if (state->wanted == mine)
            state->result = std::move (found);
    }).detach();
}

void SenderNames::cancel()
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    shared->wanted = ++ticket;
    shared->result.reset();
}

std::optional<SenderNames::Found> SenderNames::takeResult()
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    auto result = std::move (shared->result);
    shared->result.reset();
    return result;
}
