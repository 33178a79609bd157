#pragma once

#include "logic/orientation/Orientation.h"

#include <array>

/** What the output messages' arguments are, apart from OscFormat.h so that the
    message table and the settings can name them without the OSC library. Pure
    functions, callable from any thread (defined in OscFormat.cpp).
*/
namespace OscFormat
{
    /** True when order and signs describe all four arguments of the quaternion message. */
    bool isQuaternionFormat (const juce::Array<int>& order, const juce::Array<int>& signs) noexcept;

    /** Argument k carries component order[k] of q (0 = w ... 3 = z; any other index
        gives 0) times signs[k], in float. Both arrays must hold four entries. */
    std::array<float, 4> quaternionArguments (const Quaternion& q,
                                              const juce::Array<int>& order,
                                              const juce::Array<int>& signs) noexcept;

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

    /** Index of an order code of the combined message ("rpy", "ypr", "pry", "yrp",
        "ryp", "pyr", compared exactly), or -1 for any other text. */
    int findCombinedOrder (const juce::String& code) noexcept;

    /** The three values of the combined message in the order with the given index
        (0 to 5, as returned by findCombinedOrder; the index into combinedOrders). */
    std::array<float, 3> combinedArguments (int orderIndex, float roll, float pitch, float yaw) noexcept;
}
