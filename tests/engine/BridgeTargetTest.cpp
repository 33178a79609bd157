#include "BridgeTestSupport.h"

#include <atomic>
#include <cmath>

#if JUCE_LINUX
 #include <dlfcn.h>
 #include <netdb.h>

// Counts the name lookups of the whole process (calls that may reach the network, i.e.
// without AI_NUMERICHOST), then hands each to the system's resolver.
static std::atomic<int> nameLookups { 0 };

extern "C" int getaddrinfo (const char* node, const char* service,
                            const struct addrinfo* hints, struct addrinfo** result)
{
    using Resolver = int (*) (const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto next = reinterpret_cast<Resolver> (::dlsym (RTLD_NEXT, "getaddrinfo"));

    if (hints == nullptr || (hints->ai_flags & AI_NUMERICHOST) == 0)
        ++nameLookups;

    return next (node, service, hints, result);
}
#endif

using namespace BridgeTestSupport;

namespace
{
const Quaternion identity;
}

TEST (BridgeTarget, AHostIsLookedUpOnceWhenTheTargetChangesNeverPerMessage)
{
   #if ! JUCE_LINUX
    GTEST_SKIP() << "counts lookups by interposing the resolver";
   #else
    OscTestPeer peer;
    Bridge bridge;
    enableAllOutputs (bridge);
    const auto lookupsBefore = nameLookups.load();

    // A mistyped name: under the reserved ".invalid" domain nothing leaves the machine.
    bridge.setOscTarget ("no-such-mixer.invalid", peer.getPort());
    EXPECT_EQ (nameLookups.load() - lookupsBefore, 1);

    for (int i = 0; i < 1000; ++i)
        bridge.processSample (aboutAxis (i % 90, 2));

    EXPECT_EQ (nameLookups.load() - lookupsBefore, 1) << "a lookup per message stalls the sending thread";
    EXPECT_NEAR (std::abs (bridge.getYaw()), 9.0f, 1e-3f) << "the samples were still processed";

    // The same unresolvable target again is no change: no new lookup.
    bridge.setOscTarget ("no-such-mixer.invalid", peer.getPort());
    EXPECT_EQ (nameLookups.load() - lookupsBefore, 1);

    // A numeric address needs no lookup at all, and the next sample arrives.
    bridge.setOscTarget ("127.0.0.1", peer.getPort());
    EXPECT_EQ (nameLookups.load() - lookupsBefore, 1);
    bridge.processSample (identity);
    expectNext (peer, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });

    // A name that resolves is looked up once and then sent to.
    peer.drain();
    bridge.setOscTarget ("localhost", peer.getPort());
    EXPECT_EQ (nameLookups.load() - lookupsBefore, 2);

    for (int i = 0; i < 3; ++i)
    {
        bridge.processSample (identity);
        expectNext (peer, "/quat", { 1.0f, 0.0f, 0.0f, 0.0f });
        peer.drain();
    }

    EXPECT_EQ (nameLookups.load() - lookupsBefore, 2);
   #endif
}
