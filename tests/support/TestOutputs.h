#pragma once

#include "logic/output/OutputSettings.h"

/*  Outputs the checks and benchmarks configure the engine with, built in one place. */
namespace TestSupport
{
    /** An output of the quaternion message alone, its arguments the sample's w, x, y
        and z as they are, to 127.0.0.1:port: what the serial checks read their samples
        back by. */
    inline OutputSettings quaternionTo (int port)
    {
        OutputSettings s;
        s.host = "127.0.0.1";
        s.port = port;
        s.quatEnabled = true;
        s.quatAddress = "/q";
        s.quatOrder = { 0, 1, 2, 3 };
        s.quatSigns = { 1, 1, 1, 1 };
        return s;
    }

    /** Switches all five messages of s on: the quaternion as w, x, -y, z at quatAddress,
        the angles at "/roll", "/pitch" and "/yaw", each sent in minimum to maximum, the
        combined message in combinedOrder at combinedAddress. The destination and rate
        of s stay as they are. */
    inline void switchOnEveryMessage (OutputSettings& s, const juce::String& quatAddress,
                                      float minimum, float maximum,
                                      const juce::String& combinedAddress, const juce::String& combinedOrder)
    {
        s.quatEnabled = true;
        s.quatAddress = quatAddress;
        s.quatOrder = { 0, 1, 2, 3 };
        s.quatSigns = { 1, 1, -1, 1 };
        s.roll = { true, "/roll", minimum, maximum };
        s.pitch = { true, "/pitch", minimum, maximum };
        s.yaw = { true, "/yaw", minimum, maximum };
        s.combinedEnabled = true;
        s.combinedAddress = combinedAddress;
        s.combinedOrder = combinedOrder;
    }

    /** Every message on, in the layout of a common rotator plug-in: the quaternion as
        w, x, -y, z, the angles in degrees, the combined message yaw, pitch, roll. No
        destination. */
    inline OutputSettings everyMessage()
    {
        OutputSettings s;
        switchOnEveryMessage (s, "/SceneRotator/quaternions", -180.0f, 180.0f, "/SceneRotator/ypr", "ypr");
        return s;
    }

    /** Switches every message of s on with every range 0 to 1, so an expected value is
        the angle's share of the full turn: the quaternion at "/quat", the combined
        message roll, pitch, yaw at "/rpy". The engine checks' worked examples are
        written in this layout. */
    inline void switchOnEveryMessageInUnitRanges (OutputSettings& s)
    {
        switchOnEveryMessage (s, "/quat", 0.0f, 1.0f, "/rpy", "rpy");
    }

    /** everyMessage, to 127.0.0.1:port. */
    inline OutputSettings everyMessageTo (int port)
    {
        auto s = everyMessage();
        s.host = "127.0.0.1";
        s.port = port;
        return s;
    }
}
