#pragma once

#include "engine/tracking/TrackingEngine.h"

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

/** Every message on, to 127.0.0.1:port, in the layout of a common rotator plug-in. */
inline OutputSettings allMessages (int port)
{
    OutputSettings s;
    s.host = "127.0.0.1";
    s.port = port;
    s.quatEnabled = true;
    s.quatAddress = "/SceneRotator/quaternions";
    s.quatOrder = { 0, 1, 2, 3 };
    s.quatSigns = { 1, 1, -1, 1 };
    s.roll = { true, "/roll", -180.0f, 180.0f };
    s.pitch = { true, "/pitch", -180.0f, 180.0f };
    s.yaw = { true, "/yaw", -180.0f, 180.0f };
    s.combinedEnabled = true;
    s.combinedAddress = "/SceneRotator/ypr";
    s.combinedOrder = "ypr";
    return s;
}

inline void configureAllMessages (TrackingEngine& engine, int port)
{
    engine.setOutputs (allMessages (port), {});
}
} // namespace BenchSupport
