#pragma once

#include "logic/output/OutputSettings.h"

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
}
