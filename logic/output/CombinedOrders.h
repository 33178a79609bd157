#pragma once

#include <array>

/** The orders of the combined message, apart from OscFormat.h so that the settings
    can name them without the OSC library. Pure: [any thread].
*/
namespace OscFormat
{
    /** One order of the combined message: the code the engine is given and the text
        the window shows for it. Settings and presets store index + 1 (the item ID).
    */
    struct CombinedOrder
    {
        const char* code;
        const char* itemText;
    };

    inline constexpr std::array<CombinedOrder, 6> combinedOrders { {
        { "rpy", "Roll, Pitch, Yaw" },
        { "ypr", "Yaw, Pitch, Roll" },
        { "pry", "Pitch, Roll, Yaw" },
        { "yrp", "Yaw, Roll, Pitch" },
        { "ryp", "Roll, Yaw, Pitch" },
        { "pyr", "Pitch, Yaw, Roll" },
    } };
}
