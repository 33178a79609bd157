#pragma once

#include <cstring>

#if defined (__linux__)
 #include <ifaddrs.h>
 #include <net/if.h>
#endif

namespace TestSupport
{
/** True only inside a network namespace whose one interface is loopback, and up
    (tests/support/run-in-isolated-network.sh makes one): there every port is the
    test's own and nothing can leave the machine.
*/
inline bool inIsolatedNetwork()
{
   #if defined (__linux__)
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
} // namespace TestSupport
