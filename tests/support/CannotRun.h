#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace TestSupport
{
/** False when VANTOREL_NO_SKIPS is set (scripts/test and scripts/test-windows set
    it, and so does CI): there a test that cannot have what it needs (a namespace,
    a mount, a display) fails, since a skip would read as a pass.
*/
inline bool skipsAllowed()
{
    const auto* noSkips = std::getenv ("VANTOREL_NO_SKIPS");
    return noSkips == nullptr || std::strcmp (noSkips, "") == 0 || std::strcmp (noSkips, "0") == 0;
}

/** For the test mains: a failure when a test skipped where skips are refused.
    A plain GTEST_SKIP gets here; so does every case of a Windows executable, which
    CTest runs as one test and would otherwise report as passed.
*/
inline int refuseSkips (int result)
{
    const auto skipped = ::testing::UnitTest::GetInstance()->skipped_test_count();

    if (skipped == 0 || skipsAllowed())
        return result;

    std::fprintf (stderr, "%d test(s) skipped (listed above), and skips are refused here (VANTOREL_NO_SKIPS)\n", skipped);
    return 1;
}
} // namespace TestSupport

/** Ends a test, or its fixture's SetUp, that cannot have what it needs here,
    giving the reason: a skip where skips are allowed, a failure where they are
    not (TestSupport::skipsAllowed). The reason is streamed, so it may be a chain:
    VANTOREL_CANNOT_RUN ("no mount (" << problem << ")").
*/
#define VANTOREL_CANNOT_RUN(reason) \
    do \
    { \
        if (::TestSupport::skipsAllowed()) \
            GTEST_SKIP() << reason; \
        \
        FAIL() << "cannot run here, and skips are refused (VANTOREL_NO_SKIPS): " << reason; \
    } while (false)
