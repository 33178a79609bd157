#include "CannotRun.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/file.h>
#endif

namespace
{
/** Waits for the file lock named by VANTOREL_MACHINE_LOCK (tests/CMakeLists.txt)
    and holds it until the process ends: a resource of the whole machine, such
    as UDP 8888, is wanted by the tests of other build trees and checkouts too,
    which ctest's RESOURCE_LOCK knows nothing of.
*/
void holdMachineLock()
{
#if ! JUCE_WINDOWS
    const auto* name = std::getenv ("VANTOREL_MACHINE_LOCK");

    if (name == nullptr || *name == 0)
        return;

    // Read-only is enough for flock, and lets another user's tests share the file.
    const auto path = std::string ("/tmp/vantorel-test-") + name + ".lock";
    const auto fd = ::open (path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);

    // Never closed: the lock goes when the process does.
    if (fd < 0 || ::flock (fd, LOCK_EX) != 0)
    {
        std::fprintf (stderr, "cannot lock %s: %s\n", path.c_str(), std::strerror (errno));
        std::exit (1);
    }
#endif
}
} // namespace

// Engine and ui tests: JUCE initialised with a message manager on this thread,
// which becomes the message thread. Tests pump it with runDispatchLoopUntil.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    holdMachineLock();
    juce::ScopedJuceInitialiser_GUI juce;
    return TestSupport::refuseSkips (RUN_ALL_TESTS());
}
