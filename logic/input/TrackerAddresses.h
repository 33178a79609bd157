#pragma once

/** Where the tracker input listens and the OSC addresses it takes: plain constants,
    kept with the input so reading a tracker does not pull in the output's OSC code.
*/
namespace TrackerAddresses
{
    /** The address at which the tracker input takes a quaternion. */
    inline constexpr const char* quat = "/bridge/quat";

    /** The address at which it takes yaw, pitch and roll in degrees. */
    inline constexpr const char* ypr = "/bridge/ypr";

    /** The address that recentres, as the Reset button does. */
    inline constexpr const char* reset = "/bridge/reset";

    /** The address that starts the mounting calibration, as its button does. */
    inline constexpr const char* calibrate = "/bridge/calibrate";

    /** The fixed UDP port of the tracker input. */
    inline constexpr int port = 8888;
}
