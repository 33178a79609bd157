#pragma once

#include "engine/tracking/TrackingEngine.h"
#include "support/TestOutputs.h"

#include <fstream>
#include <string>

/** What several benchmarks share: the clock they time with, the load they report
    beside their figures, and the output every one of them drives (all five messages
    on, the layout a spatial-audio rotator listens for). */
namespace BenchSupport
{
inline double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

/** The 1, 5 and 15 minute load averages, as /proc/loadavg gives them. */
inline std::string loadAverage()
{
    std::ifstream file ("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

inline void configureAllMessages (TrackingEngine& engine, int port)
{
    engine.setOutputs (TestSupport::everyMessageTo (port), {});
}
} // namespace BenchSupport
