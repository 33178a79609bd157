#include "logic/orientation/InputKey.h"
#include "logic/config/EngineSettings.h"
#include "support/TrackerReadings.h"

#include <gtest/gtest.h>

using namespace TrackerReadings;

//==============================================================================
TEST (InputKey, ReadsPositionByPositionWithTheOutputKeysRules)
{
    struct Case
    {
        const char* text;
        std::array<std::int8_t, 4> component, sign;
    };

    const Case cases[] = {
        { "qW, qX, qY, qZ", { 0, 1, 2, 3 }, { 1, 1, 1, 1 } },
        { "qX, qY, qZ, qW", { 1, 2, 3, 0 }, { 1, 1, 1, 1 } },
        { "qW, qX, -qZ, qY", { 0, 1, 3, 2 }, { 1, 1, -1, 1 } },
        { "W,-X,Y-,Z", { 0, 1, 2, 3 }, { 1, -1, -1, 1 } },
        { " qz , qy , qx , qw ", { -1, 0, 0, 0 }, {} },   // lower case names nothing
        { "XW, Y, Z, X", { 0, 2, 3, 1 }, { 1, 1, 1, 1 } },   // "XW" names w: W is tested first
        { "XW, W, Y, Z", { -1, 0, 0, 0 }, {} },              // ...so here w comes twice
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto parsed = InputKey::parse (c.text);

        if (c.component[0] < 0)
        {
            EXPECT_FALSE (parsed.key.has_value());
            EXPECT_TRUE (parsed.problem.isNotEmpty());
            continue;
        }

        ASSERT_TRUE (parsed.key.has_value()) << parsed.problem;
        EXPECT_EQ (parsed.key->component, c.component);
        EXPECT_EQ (parsed.key->sign, c.sign);
        EXPECT_TRUE (parsed.problem.isEmpty());

        // The output key reads the same text the same way.
        juce::Array<int> order, signs;
        ASSERT_TRUE (EngineSettings::parseQuatsKey (c.text, order, signs));

        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ (order[k], parsed.key->component[(size_t) k]);
            EXPECT_EQ (signs[k], parsed.key->sign[(size_t) k]);
        }
    }

    // "a,b,c,d" with "qX, qY, qZ, qW": a is x, b y, c z, d w.
    const double numbers[] { 0.1, 0.2, 0.3, 0.9 };
    EXPECT_TRUE (same (keyOf ("qX, qY, qZ, qW").apply (numbers), { 0.9, 0.1, 0.2, 0.3 }));
    EXPECT_TRUE (same (keyOf ("-qZ, qW, qY, -qX").apply (numbers), { 0.2, -0.9, 0.3, -0.1 }));
    EXPECT_EQ (keyOf ("W,-X,Y-,Z").toString(), "qW, -qX, -qY, qZ");
}

TEST (InputKey, AKeyThatCannotBeReadSaysWhy)
{
    struct Case
    {
        const char* text;
        const char* problem;
    };

    const Case cases[] = {
        { "qW, qX, qY", "it needs four fields separated by commas, not 3" },
        { "qW, qX, qY, qZ, qW", "it needs four fields separated by commas, not 5" },
        { "", "it needs four fields separated by commas, not 0" },
        { "qW; qX; qY; qZ", "it needs four fields separated by commas, not 1" },
        { "qW, qX, q, qZ", "field 3 names none of qW, qX, qY, qZ" },
        { "qW, qX, qX, qZ", "qX is named twice: each of qW, qX, qY, qZ once" },
        { "qW, -qW, qY, qZ", "qW is named twice: each of qW, qX, qY, qZ once" },
    };

    for (const auto& c : cases)
    {
        const auto parsed = InputKey::parse (c.text);
        EXPECT_FALSE (parsed.key.has_value()) << c.text;
        EXPECT_EQ (parsed.problem, c.problem) << c.text;
    }

    // Every named key is valid and the default is the first release's reading.
    for (const auto& named : InputKeys::named)
        EXPECT_TRUE (InputKey::parse (named.key).key.has_value()) << named.name;

    EXPECT_EQ (keyOf (InputKeys::wFirst), InputKey());
}
