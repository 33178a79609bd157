#include "logic/output/OscFormat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const Quaternion wxyz { 0.1, 0.2, 0.3, 0.4 };
}

TEST (OscFormat, QuaternionArgumentsFollowOrderAndSigns)
{
    struct Case
    {
        const char* name;
        juce::Array<int> order, signs;
        std::array<float, 4> expected;
    };

    const Case cases[] = {
        { "default format qW, qX, -qY, qZ", { 0, 1, 2, 3 }, { 1, 1, -1, 1 }, { 0.1f, 0.2f, -0.3f, 0.4f } },
        { "z first", { 3, 0, 1, 2 }, { 1, 1, 1, 1 }, { 0.4f, 0.1f, 0.2f, 0.3f } },
        { "inverse rotation", { 0, 1, 2, 3 }, { 1, -1, -1, -1 }, { 0.1f, -0.2f, -0.3f, -0.4f } },
        { "repeated component", { 2, 2, 0, 0 }, { 1, -1, 1, 1 }, { 0.3f, -0.3f, 0.1f, 0.1f } },
        { "indices outside 0..3 send zero", { 4, -1, 0, 1 }, { 1, 1, 1, 1 }, { 0.0f, 0.0f, 0.1f, 0.2f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (OscFormat::isQuaternionFormat (c.order, c.signs));
        EXPECT_EQ (OscFormat::quaternionArguments (wxyz, c.order, c.signs), c.expected);
    }

    // A missing component with a negative sign is a negative zero on the wire.
    const auto args = OscFormat::quaternionArguments (wxyz, { 7, 0, 0, 0 }, { -1, 1, 1, 1 });
    EXPECT_EQ (args[0], 0.0f);
    EXPECT_TRUE (std::signbit (args[0]));

    EXPECT_FALSE (OscFormat::isQuaternionFormat ({ 0, 1, 2 }, { 1, 1, 1, 1 }));
    EXPECT_FALSE (OscFormat::isQuaternionFormat ({ 0, 1, 2, 3 }, { 1, 1, 1, 1, 1 }));
    EXPECT_FALSE (OscFormat::isQuaternionFormat ({}, {}));
}

TEST (OscFormat, CombinedOrderCodes)
{
    const float r = 1.0f, p = 2.0f, y = 3.0f;

    struct Case
    {
        const char* code;
        std::array<float, 3> expected;
    };

    for (const auto& c : { Case { "rpy", { r, p, y } }, Case { "ypr", { y, p, r } }, Case { "pry", { p, r, y } },
                           Case { "yrp", { y, r, p } }, Case { "ryp", { r, y, p } }, Case { "pyr", { p, y, r } } })
    {
        SCOPED_TRACE (c.code);
        const auto index = OscFormat::findCombinedOrder (c.code);
        ASSERT_GE (index, 0);
        EXPECT_EQ (OscFormat::combinedArguments (index, r, p, y), c.expected);
    }

    for (const auto* unknown : { "RPY", "", "rp", "rpyr", " rpy", "xyz" })
        EXPECT_EQ (OscFormat::findCombinedOrder (unknown), -1) << unknown;
}

TEST (OscFormat, AddressPatternsTheLibraryRejectsAreReportedOnce)
{
    for (const auto* bad : { "", "roll", "/ro ll", "/roll#", "/tab\there" })
        EXPECT_FALSE (OscFormat::makeAddressPattern (bad).has_value()) << bad;

    for (const auto* good : { "/roll", "/SceneRotator/ypr", "/", "/a/b/" })
        EXPECT_TRUE (OscFormat::makeAddressPattern (good).has_value()) << good;

    EXPECT_FALSE (OscFormat::makeAddressPattern (juce::String::fromUTF8 ("/r\xc3\xb6ll")).has_value());
}
