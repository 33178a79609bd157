#include "ui/OutputConfig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct KeyCase
{
    const char* key;
    bool ok;
    std::vector<int> order;
    std::vector<int> signs;
};

std::vector<int> toVector (const juce::Array<int>& a)
{
    return { a.begin(), a.end() };
}
}

TEST (QuatsKey, ParsesTheTable)
{
    const KeyCase cases[] = {
        { "qW, qX, -qY, qZ",          true,  { 0, 1, 2, 3 }, { 1, 1, -1, 1 } },
        { "-qZ,qY,qX,qW",             true,  { 3, 2, 1, 0 }, { -1, 1, 1, 1 } },
        { "qW, qW, qW, -qW",          true,  { 0, 0, 0, 0 }, { 1, 1, 1, -1 } },
        { "XW,ZY,Y-,+Z",              true,  { 0, 2, 2, 3 }, { 1, 1, -1, 1 } },  // W before X, Y before Z
        { "qW,\"qX,qY\",qZ,qW",       true,  { 0, 1, 3, 0 }, { 1, 1, 1, 1 } },   // quoted comma does not split
        { " W 1 , q-X ,Y,Z  ",        true,  { 0, 1, 2, 3 }, { 1, -1, 1, 1 } },
        { "qW, qX, qY",               false, {}, {} },
        { "qW, qX, qY, qZ, qW",       false, {}, {} },
        { "w, x, y, z",               false, {}, {} },   // only capitals count
        { "qW, qX, qY, q",            false, {}, {} },
        { "qW, qX, qY, qZ,",          false, {}, {} },   // a trailing comma makes a fifth token
        { "",                         false, {}, {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        juce::Array<int> order { 9, 9, 9, 9 }, signs { 7, 7, 7, 7 };

        EXPECT_EQ (OutputConfig::parseQuatsKey (c.key, order, signs), c.ok);

        if (c.ok)
        {
            EXPECT_EQ (toVector (order), c.order);
            EXPECT_EQ (toVector (signs), c.signs);
        }
        else
        {
            // A bad key never disturbs the last good layout.
            EXPECT_EQ (toVector (order), (std::vector<int> { 9, 9, 9, 9 }));
            EXPECT_EQ (toVector (signs), (std::vector<int> { 7, 7, 7, 7 }));
        }
    }
}
