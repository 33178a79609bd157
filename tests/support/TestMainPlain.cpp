#include "CannotRun.h"

#include <gtest/gtest.h>

// Logic-tier tests: no message manager, so anything that secretly needs one fails.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    return TestSupport::refuseSkips (RUN_ALL_TESTS());
}
