#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

#if JUCE_LINUX
 #include <ifaddrs.h>
 #include <net/if.h>
#endif

namespace TestSupport
{
/** True only inside a network namespace whose one interface is loopback, and up: a
    test may add addresses to it there (ip addr add ... dev lo) and nothing it sends
    can leave the machine. tests/support/run-in-isolated-network.sh makes one. */
inline bool inIsolatedNetwork()
{
   #if JUCE_LINUX
    ifaddrs* list = nullptr;

    if (::getifaddrs (&list) != 0)
        return false;

    bool onlyLoopback = true, loopbackUp = false;

    for (auto* a = list; a != nullptr; a = a->ifa_next)
    {
        if (std::strcmp (a->ifa_name, "lo") != 0)
            onlyLoopback = false;
        else if ((a->ifa_flags & IFF_UP) != 0)
            loopbackUp = true;
    }

    ::freeifaddrs (list);
    return onlyLoopback && loopbackUp;
   #else
    return false;
   #endif
}
}
