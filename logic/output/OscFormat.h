#pragma once

#include "logic/orientation/Orientation.h"
#include "logic/output/CombinedOrders.h"

#include <juce_osc/juce_osc.h>

#include <array>
#include <optional>

/** What the output messages carry: pure functions, callable from any thread. */
namespace OscFormat
{
    /** The address pattern for an output address, or nothing when the OSC library rejects
        the text (empty, no leading "/", a space, "#" or a non-printable character). */
    std::optional<juce::OSCAddressPattern> makeAddressPattern (const juce::String& address);

    /** True when order and signs describe all four arguments of the quaternion message. */
    bool isQuaternionFormat (const juce::Array<int>& order, const juce::Array<int>& signs) noexcept;

    /** Argument k carries component order[k] of q (0 = w ... 3 = z; any other index
        gives 0) times signs[k], in float. Both arrays must hold four entries. */
    std::array<float, 4> quaternionArguments (const Quaternion& q,
                                              const juce::Array<int>& order,
                                              const juce::Array<int>& signs) noexcept;

    /** Index of an order code of the combined message ("rpy", "ypr", "pry", "yrp",
        "ryp", "pyr", compared exactly), or -1 for any other text. */
    int findCombinedOrder (const juce::String& code) noexcept;

    /** The three values of the combined message in the order with the given index
        (0 to 5, as returned by findCombinedOrder; the index into combinedOrders). */
    std::array<float, 3> combinedArguments (int orderIndex, float roll, float pitch, float yaw) noexcept;
}
