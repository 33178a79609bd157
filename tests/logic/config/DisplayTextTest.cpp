#include "logic/config/DisplayText.h"

#include <gtest/gtest.h>

TEST (DisplayText, RoundsHalvesAwayFromZeroWithFixedDecimals)
{
    const auto degree = juce::String::charToString ((juce::juce_wchar) 0x00b0);

    const struct
    {
        float value;
        const char* angle;
        const char* scaled;
    } cases[] = {
        { 12.34f, "12.3", "12.34" },
        { -7.25f, "-7.3", "-7.25" },
        { 0.5f, "0.5", "0.50" },
        { 0.125f, "0.1", "0.13" },
        { -0.125f, "-0.1", "-0.13" },
        { 180.0f, "180.0", "180.00" },
        { -89.96f, "-90.0", "-89.96" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (DisplayText::angle (c.value), c.angle + degree) << c.value;
        EXPECT_EQ (DisplayText::value (c.value), c.scaled) << c.value;
    }
}
