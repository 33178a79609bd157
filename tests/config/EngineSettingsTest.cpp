#include "config/EngineSettings.h"

#include <gtest/gtest.h>

#include <climits>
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

        EXPECT_EQ (EngineSettings::parseQuatsKey (c.key, order, signs), c.ok);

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

TEST (Repairs, FillEmptyFieldsThenAddMissingSlash)
{
    ConfigValues v;
    v.quatsOscAddress = "";
    v.quatsKey = "";
    v.rollOscAddress = "roll";
    v.pitchOscAddress = " pitch";
    v.yawOscAddress = "//yaw";
    v.rpyOscAddress = "/rpy";
    v.rollOscMin = "";   // ranges and destination are never repaired
    v.ipAddress = " 127.0.0.1 ";

    EXPECT_TRUE (EngineSettings::repairTexts (v));

    EXPECT_EQ (v.quatsOscAddress, "/quaternions");
    EXPECT_EQ (v.quatsKey, "qW, qX, -qY, qZ");
    EXPECT_EQ (v.rollOscAddress, "/roll");
    EXPECT_EQ (v.pitchOscAddress, "/ pitch");
    EXPECT_EQ (v.yawOscAddress, "//yaw");
    EXPECT_EQ (v.rpyOscAddress, "/rpy");
    EXPECT_EQ (v.rollOscMin, "");
    EXPECT_EQ (v.ipAddress, " 127.0.0.1 ");

    // Repaired texts are stable: a second run changes nothing.
    auto again = v;
    EXPECT_FALSE (EngineSettings::repairTexts (again));
    EXPECT_EQ (again, v);
}

TEST (Repairs, EmptyAddressesGetTheirOwnDefaults)
{
    ConfigValues v;   // every text empty
    EngineSettings::repairTexts (v);

    EXPECT_EQ (v.quatsOscAddress, "/quaternions");
    EXPECT_EQ (v.rollOscAddress, "/roll");
    EXPECT_EQ (v.pitchOscAddress, "/pitch");
    EXPECT_EQ (v.yawOscAddress, "/yaw");
    EXPECT_EQ (v.rpyOscAddress, "/rpy");

    // A key of spaces is the user's text, not an empty one.
    v.quatsKey = "   ";
    EngineSettings::repairTexts (v);
    EXPECT_EQ (v.quatsKey, "   ");
}

TEST (NumberReading, FloatsReadLikeJuce)
{
    struct Case { const char* text; float expected; };
    const Case cases[] = {
        { "-1.5e2", -150.0f }, { "  12.5", 12.5f }, { "+3", 3.0f }, { "180deg", 180.0f },
        { "1,5", 1.0f }, { "abc", 0.0f }, { "", 0.0f }, { ".5", 0.5f }, { "-0.25", -0.25f },
    };

    for (auto& c : cases)
        EXPECT_FLOAT_EQ (EngineSettings::readNumber (c.text), c.expected) << c.text;

    EXPECT_TRUE (std::isinf (EngineSettings::readNumber ("inf")));
    EXPECT_LT (EngineSettings::readNumber ("-inf"), 0.0f);
    EXPECT_TRUE (std::isnan (EngineSettings::readNumber ("nan")));
}

TEST (NumberReading, IntegersReadLikeAtoi)
{
    struct Case { const char* text; int expected; };
    const Case cases[] = {
        { "9000", 9000 }, { "9000abc", 9000 }, { "abc", 0 }, { "", 0 }, { "  -12x", -12 },
        { "+7", 7 }, { "\t42", 42 }, { "1.9", 1 }, { "- 5", 0 }, { "70000", 70000 },
        { "99999999999", INT_MAX }, { "-99999999999", INT_MIN },
    };

    for (auto& c : cases)
        EXPECT_EQ (EngineSettings::readInteger (c.text), c.expected) << c.text;
}

TEST (OrderTable, IdsIndicesTextsAndCodesAgree)
{
    const char* codes[] = { "rpy", "ypr", "pry", "yrp", "ryp", "pyr" };
    const auto& texts = EngineSettings::orderItemTexts();

    ASSERT_EQ (texts.size(), 6);
    EXPECT_EQ (texts[0], "Roll, Pitch, Yaw");
    EXPECT_EQ (texts[3], "Yaw, Roll, Pitch");
    EXPECT_EQ (texts[5], "Pitch, Yaw, Roll");

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (EngineSettings::orderCodeForIndex (i), codes[i]);
        EXPECT_EQ (EngineSettings::orderCodeForId (i + 1), codes[i]);
        EXPECT_EQ (EngineSettings::orderIdForCode (codes[i]), i + 1);
    }

    for (int outside : { -1, 6, 100 })
        EXPECT_EQ (EngineSettings::orderCodeForIndex (outside), "");

    EXPECT_EQ (EngineSettings::orderCodeForId (0), "");
    EXPECT_EQ (EngineSettings::orderCodeForId (7), "");
    EXPECT_EQ (EngineSettings::orderIdForCode ("RPY"), 0);
}

TEST (BridgeValues, DerivedFromTheControls)
{
    ConfigValues v;
    v.portListCB = 3;
    v.quatsOscActive = true;
    v.quatsOscAddress = "/q";
    v.quatsKey = "-qZ,qY,qX,qW";
    v.rollOscActive = true;
    v.rollOscAddress = "/r";
    v.rollOscMin = "0";
    v.rollOscMax = "1";
    v.pitchOscMin = "-1.5e2";
    v.pitchOscMax = "abc";
    v.yprOrderCB = 4;
    v.rpyOscActive = true;
    v.ipAddress = "10.0.0.2";
    v.portNumber = "9000abc";
    v.inputKey = "qX, qY, qZ, qW";
    v.resetYawOnly = true;

    const auto b = EngineSettings::toBridgeValues (v);

    EXPECT_EQ (b.portIndex, 2);
    EXPECT_TRUE (b.quatKeyValid);
    EXPECT_TRUE (b.quatEnabled);
    EXPECT_EQ (b.quatAddress, "/q");
    EXPECT_EQ (toVector (b.quatOrder), (std::vector<int> { 3, 2, 1, 0 }));
    EXPECT_EQ (toVector (b.quatSigns), (std::vector<int> { -1, 1, 1, 1 }));
    EXPECT_TRUE (b.roll.enabled);
    EXPECT_EQ (b.roll.address, "/r");
    EXPECT_EQ (b.roll.min, 0.0f);
    EXPECT_EQ (b.roll.max, 1.0f);
    EXPECT_EQ (b.pitch.min, -150.0f);
    EXPECT_EQ (b.pitch.max, 0.0f);
    EXPECT_FALSE (b.yaw.enabled);
    EXPECT_EQ (b.rpyOrder, "yrp");
    EXPECT_EQ (b.host, "10.0.0.2");
    EXPECT_EQ (b.port, 9000);
    ASSERT_TRUE (b.inputKey.has_value());
    EXPECT_EQ (b.inputKey->component, (std::array<std::int8_t, 4> { 1, 2, 3, 0 }));
    EXPECT_TRUE (b.resetYawOnly);

    v.portListCB = 0;
    v.yprOrderCB = 0;
    v.quatsKey = "qW, qX, qY";
    v.inputKey = "qX, qY, qZ, qX";
    const auto none = EngineSettings::toBridgeValues (v);

    EXPECT_EQ (none.portIndex, -1);
    EXPECT_EQ (none.rpyOrder, "");
    EXPECT_FALSE (none.quatKeyValid);
    EXPECT_FALSE (none.inputKey.has_value());

    // An empty key (a settings file from before it existed) is repaired to the
    // reading the program always had.
    v.inputKey = "";
    ASSERT_TRUE (EngineSettings::repairTexts (v));
    EXPECT_EQ (v.inputKey, "qW, qX, qY, qZ");
    EXPECT_EQ (EngineSettings::toBridgeValues (v).inputKey, InputKey());
}
