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

    /** Every message on, in the layout of a common rotator plug-in: the quaternion as
        w, x, -y, z, the angles in degrees, the combined message yaw, pitch, roll. No
        destination. */
    inline OutputSettings everyMessage()
    {
        OutputSettings s;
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

    /** everyMessage, to 127.0.0.1:port. */
    inline OutputSettings everyMessageTo (int port)
    {
        auto s = everyMessage();
        s.host = "127.0.0.1";
        s.port = port;
        return s;
    }
}
