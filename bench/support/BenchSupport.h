#pragma once

#include "engine/bridge/Bridge.h"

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

inline void configureAllMessages (Bridge& bridge, int port)
{
    bridge.setOscTarget ("127.0.0.1", port);
    bridge.setQuaternionOutput (true, "/SceneRotator/quaternions", { 0, 1, 2, 3 }, { 1, 1, -1, 1 });
    bridge.setRollOutput (true, "/roll", -180.0f, 180.0f);
    bridge.setPitchOutput (true, "/pitch", -180.0f, 180.0f);
    bridge.setYawOutput (true, "/yaw", -180.0f, 180.0f);
    bridge.setRpyOutput (true, "/SceneRotator/ypr", "ypr");
}
} // namespace BenchSupport
