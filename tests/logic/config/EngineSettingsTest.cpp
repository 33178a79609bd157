#include "logic/config/EngineSettings.h"
#include "logic/config/SettingsStore.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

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

TEST (QuatsKey, SplitsAsJuceSplitsEveryUtf8Text)
{
    // The fields StringArray::addTokens gives, as the key was split before.
    const char* texts[] = {
        "qW, qX, -qY, qZ", "", ",", ",,,", "a,\"b,c\",d", "\"", "\"a,b", "x\"y\"z,W", " W - , X",
        "caf\xc3\xa9 W,\xe2\x80\x9cX,Y\xe2\x80\x9d,-Z", "\xf0\x9f\x98\x80,W,X,Y",
    };

    for (auto* utf8 : texts)
    {
        const auto text = juce::String::fromUTF8 (utf8);
        SCOPED_TRACE (text);
        juce::StringArray tokens;
        tokens.addTokens (text, ",", "\"");

        const auto fields = InputKey::readFields (text);
        ASSERT_EQ ((int) fields.size(), tokens.size());

        for (size_t k = 0; k < fields.size(); ++k)
        {
            const auto& token = tokens[(int) k];
            const auto component = token.containsChar ('W') ? 0 : token.containsChar ('X') ? 1
                                 : token.containsChar ('Y') ? 2 : token.containsChar ('Z') ? 3 : -1;
            EXPECT_EQ (fields[k].component, component) << token;
            EXPECT_EQ (fields[k].negative, token.containsChar ('-')) << token;
        }
    }
}

TEST (QuatsKey, TextThatIsNotUtf8SplitsOnItsBytes)
{
    // A key from a settings file in JUCE's binary format can hold any bytes; on a
    // stray 0xAC addTokens made a token of negative length (a copy of nearly 2^64
    // bytes). Commas, quotes, minus signs and the capitals are bytes of their own.
    const KeyCase cases[] = {
        { "qW,\xac qX, qY, qZ",        true,  { 0, 1, 2, 3 }, { 1, 1, 1, 1 } },
        { "\xacqW,-qX\xc3,\xffY,Z\x80", true,  { 0, 1, 2, 3 }, { 1, -1, 1, 1 } },
        { "qW\x80, qX, qY, -qZ",        true,  { 0, 1, 2, 3 }, { 1, 1, 1, -1 } },   // JUCE decodes 0x80 as the end
        { "qW\xac, qX, qY",             false, {}, {} },
        { "\xac",                       false, {}, {} },
        { "qW, qX, qY, \xe9",           false, {}, {} },
    };

    for (auto& c : cases)
    {
        const auto key = juce::String::fromUTF8 (c.key, (int) std::strlen (c.key));
        SCOPED_TRACE (c.key);
        ASSERT_FALSE (juce::CharPointer_UTF8::isValidString (key.toRawUTF8(), INT_MAX));

        juce::Array<int> order { 9, 9, 9, 9 }, signs { 7, 7, 7, 7 };
        EXPECT_EQ (EngineSettings::parseQuatsKey (key, order, signs), c.ok);
        EXPECT_EQ (InputKey::parse (key).key.has_value(), c.ok);

        if (c.ok)
        {
            EXPECT_EQ (toVector (order), c.order);
            EXPECT_EQ (toVector (signs), c.signs);
        }
        else
        {
            EXPECT_EQ (toVector (order), (std::vector<int> { 9, 9, 9, 9 }));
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
    v.combinedOscAddress = "/rpy";
    v.rollOscMin = "";   // ranges and destination are never repaired
    v.ipAddress = " 127.0.0.1 ";

    EXPECT_TRUE (EngineSettings::repairTexts (v));

    EXPECT_EQ (v.quatsOscAddress, "/quaternions");
    EXPECT_EQ (v.quatsKey, "qW, qX, -qY, qZ");
    EXPECT_EQ (v.rollOscAddress, "/roll");
    EXPECT_EQ (v.pitchOscAddress, "/ pitch");
    EXPECT_EQ (v.yawOscAddress, "//yaw");
    EXPECT_EQ (v.combinedOscAddress, "/rpy");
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
    EXPECT_EQ (v.combinedOscAddress, "/rpy");

    // A key of spaces is the user's text, not an empty one.
    v.quatsKey = "   ";
    EngineSettings::repairTexts (v);
    EXPECT_EQ (v.quatsKey, "   ");
}

TEST (BadKeyAlert, ShowsOncePerChangeToAKeyThatDoesNotParse)
{
    struct Step { const char* key; bool valid; bool alert; const char* what; };

    const Step steps[] = {
        { "qW, qX, qY", false, false, "the key the program starts with" },
        { "qW, qX, qY", false, false, "another control changes" },
        { "qW, qX, qY, qZ", true, false, "mended" },
        { "qW, qX", false, true, "an edit makes it bad" },
        { "qW, qX", false, false, "another control changes again" },
        { "qW", false, true, "another bad edit" },
        { "qW", false, false, "and again another control" },
    };

    EngineSettings::KeyAlertGate gate;

    for (const auto& step : steps)
        EXPECT_EQ (gate.shouldAlert (step.key, step.valid), step.alert) << step.what;
}

TEST (OrderTable, TheChoiceIsNamedByItsCodeAndTheEngineGetsThatCode)
{
    const char* codes[] = { "rpy", "ypr", "pry", "yrp", "ryp", "pyr" };

    for (int id = 1; id <= 6; ++id)
    {
        SCOPED_TRACE (codes[id - 1]);
        EXPECT_EQ (ConfigFields::choiceName (ConfigFields::combinedOrder, id), codes[id - 1]);
        EXPECT_EQ (ConfigFields::findChoice (ConfigFields::combinedOrder, codes[id - 1]), id);

        ConfigValues v;
        v.combinedOrder = (CombinedOrder) id;
        EXPECT_EQ (EngineSettings::toEngineValues (v).combinedOrder, codes[id - 1]);
    }

    EXPECT_EQ (ConfigFields::choiceName (ConfigFields::combinedOrder, 7), "");
    EXPECT_EQ (ConfigFields::valueWords (ConfigFields::combinedOrder), "rpy, ypr, pry, yrp, ryp or pyr");
}

TEST (MessageFields, EachMessageKindFindsItsSwitchAddressAndRangeInTheTable)
{
    struct Expected { const FieldSpec* switchField; const FieldSpec* address; const FieldSpec* minimum; const FieldSpec* maximum; };
    const Expected expected[] = {
        { &ConfigFields::quatsOscActive, &ConfigFields::quatsOscAddress, nullptr, nullptr },
        { &ConfigFields::rollOscActive, &ConfigFields::rollOscAddress, &ConfigFields::rollOscMin, &ConfigFields::rollOscMax },
        { &ConfigFields::pitchOscActive, &ConfigFields::pitchOscAddress, &ConfigFields::pitchOscMin, &ConfigFields::pitchOscMax },
        { &ConfigFields::yawOscActive, &ConfigFields::yawOscAddress, &ConfigFields::yawOscMin, &ConfigFields::yawOscMax },
        { &ConfigFields::combinedOscActive, &ConfigFields::combinedOscAddress, nullptr, nullptr },
    };

    ASSERT_EQ (MessageKinds::count, std::size (expected));
    int rangeFields = 0;

    for (size_t k = 0; k < MessageKinds::count; ++k)
    {
        SCOPED_TRACE (MessageKinds::kinds[k].name);
        const auto& found = EngineSettings::messageFields (k);
        EXPECT_EQ (found.switchField, expected[k].switchField);
        EXPECT_EQ (found.address, expected[k].address);
        EXPECT_EQ (found.minimum, expected[k].minimum);
        EXPECT_EQ (found.maximum, expected[k].maximum);
    }

    for (const auto* field : ConfigFields::all)
        rangeFields += EngineSettings::isRangeField (*field) ? 1 : 0;

    EXPECT_EQ (rangeFields, 6);

    // Each switch and address reaches its own message in what the engine is given.
    for (size_t k = 0; k < MessageKinds::count; ++k)
    {
        SCOPED_TRACE (MessageKinds::kinds[k].name);
        ConfigValues v;
        v.forEachField ([&] (const FieldSpec& field, auto& value)
        {
            if constexpr (std::is_same_v<std::decay_t<decltype (value)>, bool>)
                value = &field == expected[k].switchField;
            else if constexpr (std::is_same_v<std::decay_t<decltype (value)>, juce::String>)
                if (&field == expected[k].address)
                    value = "/mine";
        });

        auto engine = EngineSettings::toEngineValues (v);

        for (size_t other = 0; other < MessageKinds::count; ++other)
        {
            EXPECT_EQ (MessageKinds::switchedOn (MessageKinds::kinds[other], engine), other == k) << other;
            EXPECT_EQ (MessageKinds::address (MessageKinds::kinds[other], engine) == "/mine", other == k) << other;
        }
    }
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

    for (int outside : { INT_MIN, -1, 0, 7, INT_MAX })
        EXPECT_EQ (EngineSettings::orderCodeForId (outside), "") << outside;

    // A stored "2147483648" reads as INT_MIN where atoi wraps (glibc), which has
    // no index below it.
    juce::StringPairArray stored (false);
    stored.set ("yprOrderCB", "2147483648");
    EXPECT_EQ (EngineSettings::toEngineValues (SettingsStore::fromProperties (stored)).combinedOrder, "");

    ConfigValues lowest;
    lowest.combinedOrder = (CombinedOrder) INT_MIN;
    EXPECT_EQ (EngineSettings::toEngineValues (lowest).combinedOrder, "");
    EXPECT_EQ (EngineSettings::orderIdForCode ("RPY"), 0);
}

TEST (EngineValues, DerivedFromTheControls)
{
    ConfigValues v;
    v.portChoice = 3;
    v.quatsOscActive = true;
    v.quatsOscAddress = "/q";
    v.quatsKey = "-qZ,qY,qX,qW";
    v.rollOscActive = true;
    v.rollOscAddress = "/r";
    v.rollOscMin = "0";
    v.rollOscMax = "1";
    v.pitchOscMin = "-1.5e2";
    v.pitchOscMax = "abc";
    v.combinedOrder = CombinedOrder::yrp;
    v.combinedOscActive = true;
    v.ipAddress = "10.0.0.2";
    v.portNumber = "9000abc";
    v.inputKey = "qX, qY, qZ, qW";
    v.resetYawOnly = true;

    const auto b = EngineSettings::toEngineValues (v);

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
    EXPECT_EQ (b.combinedOrder, "yrp");
    EXPECT_EQ (b.host, "10.0.0.2");
    EXPECT_EQ (b.port, 9000);
    ASSERT_TRUE (b.inputKey.has_value());
    EXPECT_EQ (b.inputKey->component, (std::array<std::int8_t, 4> { 1, 2, 3, 0 }));
    EXPECT_TRUE (b.resetYawOnly);

    v.portChoice = 0;
    v.combinedOrder = (CombinedOrder) 0;
    v.quatsKey = "qW, qX, qY";
    v.inputKey = "qX, qY, qZ, qX";
    const auto none = EngineSettings::toEngineValues (v);

    EXPECT_EQ (none.portIndex, -1);
    EXPECT_EQ (none.combinedOrder, "");
    EXPECT_FALSE (none.quatKeyValid);
    EXPECT_FALSE (none.inputKey.has_value());

    // An empty key (a settings file from before it existed) is repaired to the
    // reading the program always had.
    v.inputKey = "";
    ASSERT_TRUE (EngineSettings::repairTexts (v));
    EXPECT_EQ (v.inputKey, "qW, qX, qY, qZ");
    EXPECT_EQ (EngineSettings::toEngineValues (v).inputKey, InputKey());
}

TEST (MotionValues, EveryStageIsOffUntilASettingAsksForIt)
{
    const ConfigValues untouched;
    const auto b = EngineSettings::toEngineValues (untouched);
    EXPECT_EQ (b.motion, MotionSettings());
    EXPECT_EQ (b.maxRate, 0.0);
}

TEST (MotionValues, SmoothingDriftAndRateFromTheirFields)
{
    struct Case
    {
        int smoothing;
        const char* minCutoff;
        const char* beta;
        bool enabled;
        double expectedCutoff, expectedBeta;
    };

    const auto light = OneEuroFilter::settingsFor (OneEuroFilter::Strength::light);
    const auto strong = OneEuroFilter::settingsFor (OneEuroFilter::Strength::strong);
    const auto medium = OneEuroFilter::settingsFor (OneEuroFilter::Strength::medium);

    const Case cases[] {
        { 1, "3", "3", false, medium.minCutoffHz, medium.beta },     // off: the numbers wait
        { 2, "3", "3", true, light.minCutoffHz, light.beta },        // a named strength ignores them
        { 4, "", "", true, strong.minCutoffHz, strong.beta },
        { 5, "0.4", "0.02", true, 0.4, 0.02 },                        // custom takes them
        { 5, "0", "-1", true, 0.001, 0.0 },                           // kept where the filter works
        { 5, "nan", "", true, medium.minCutoffHz, medium.beta },      // unreadable: the default
        { 9, "0.4", "0.02", false, medium.minCutoffHz, medium.beta }, // an ID the box does not have
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.smoothing) + " " + c.minCutoff + " " + c.beta);
        ConfigValues v;
        v.smoothing = (SmoothingStrength) c.smoothing;
        v.smoothingMinCutoff = c.minCutoff;
        v.smoothingBeta = c.beta;
        const auto m = EngineSettings::toMotionSettings (v);
        EXPECT_EQ (m.smoothingEnabled, c.enabled);
        EXPECT_DOUBLE_EQ (m.smoothing.minCutoffHz, c.expectedCutoff);
        EXPECT_DOUBLE_EQ (m.smoothing.beta, c.expectedBeta);
    }

    ConfigValues v;
    v.driftPull = true;
    v.driftWindow = "200";
    v.driftTimeConstant = "300";
    v.sendRateLimit = "60abc";
    auto b = EngineSettings::toEngineValues (v);
    EXPECT_TRUE (b.motion.drift.enabled);
    EXPECT_EQ (b.motion.drift.windowDegrees, 90.0);
    EXPECT_EQ (b.motion.drift.timeConstantSeconds, 300.0);
    EXPECT_EQ (b.maxRate, 60.0);

    for (const auto* text : { "-5", "nan", "inf", "", "abc" })
    {
        v.sendRateLimit = text;
        EXPECT_EQ (EngineSettings::toEngineValues (v).maxRate, 0.0) << text;
    }

    // The prediction's milliseconds as the engine's seconds, kept within 0 to 100 ms.
    for (const auto& [text, seconds] : { std::pair { "", 0.0 }, std::pair { "40", 0.04 }, std::pair { "250", 0.1 },
                                         std::pair { "-5", 0.0 }, std::pair { "nan", 0.0 }, std::pair { "12.5", 0.0125 } })
    {
        v.prediction = text;
        EXPECT_DOUBLE_EQ (EngineSettings::toEngineValues (v).motion.predictionSeconds, seconds) << text;
    }
}

TEST (MotionValues, TheMountingReadsBackAsWrittenAndRefusesWhatNoCalibrationWrites)
{
    const Quaternion turned { std::cos (0.3), std::sin (0.3) * 0.6, 0.0, -std::sin (0.3) * 0.8 };
    const Quaternion rotations[] { {}, turned, { 0.0, 0.0, 0.0, -1.0 }, { std::sqrt (0.5), 0.0, -std::sqrt (0.5), 0.0 } };

    for (const auto& r : rotations)
    {
        const auto text = EngineSettings::mountingText (r);
        SCOPED_TRACE (text);
        const auto back = EngineSettings::readMounting (text);
        ASSERT_TRUE (back.has_value());
        EXPECT_NEAR (back->w, r.w, 1.0e-9);
        EXPECT_NEAR (back->x, r.x, 1.0e-9);
        EXPECT_NEAR (back->y, r.y, 1.0e-9);
        EXPECT_NEAR (back->z, r.z, 1.0e-9);
        EXPECT_EQ (EngineSettings::mountingText (*back), text);
    }

    EXPECT_EQ (EngineSettings::mountingText ({}), "1, 0, 0, 0");

    for (const auto* text : { "", "1, 0, 0", "1, 0, 0, 0, 0", "1, 0, 0, x", "2, 0, 0, 0", "0, 0, 0, 0", "nan, 0, 0, 0",
                              "1e400, 0, 0, 0", "1,,0,0" })
        EXPECT_FALSE (EngineSettings::readMounting (text).has_value()) << text;

    ConfigValues v;
    v.mountingRotation = "0.707106781, 0, 0, 0.707106781";
    ASSERT_TRUE (EngineSettings::toMotionSettings (v).mounting.has_value());
    EXPECT_NEAR (EngineSettings::toMotionSettings (v).mounting->z, std::sqrt (0.5), 1.0e-9);
}
