#pragma once

#include <array>
#include <cstdint>

/**
    The system exclusive messages this program sends to Supperware's Head Tracker 1,
    as its maker's API builds them (Supperware's ht-api-juce, Tracker.h): framed
    F0 00 21 42 ... F7.
*/
namespace Ht1Messages
{
    /** Message 0, configure: sensors on at 100 Hz, the tracker's fastest rate
        (parameter 0 = 28h; 08h alone is 50 Hz), orientation as a quaternion
        (parameter 1 = 05h), and parameter 3 = 40h as the maker's own switch-on sends. */
    constexpr std::array<std::uint8_t, 12> switchOnQuaternionFastest()
    {
        return { 0xf0, 0x00, 0x21, 0x42, 0x00, 0x00, 0x28, 0x01, 0x05, 0x03, 0x40, 0xf7 };
    }
}
