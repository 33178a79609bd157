#include "logic/config/EngineSettings.h"
#include "logic/config/ConfigValues.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

// How the fields' numbers are read: a range bound, a port, a setting's number.

TEST (NumberReading, FloatsReadLikeJuce)
{
    struct Case { const char* text; float expected; };
    const Case cases[] = {
        { "-1.5e2", -150.0f }, { "  12.5", 12.5f }, { "+3", 3.0f }, { "180deg", 180.0f },
        { "1,5", 1.0f }, { "abc", 0.0f }, { "", 0.0f }, { ".5", 0.5f }, { "-0.25", -0.25f },
    };

    for (auto& c : cases)
        EXPECT_FLOAT_EQ (EngineSettings::readLeadingNumber (c.text), c.expected) << c.text;

    EXPECT_TRUE (std::isinf (EngineSettings::readLeadingNumber ("inf")));
    EXPECT_LT (EngineSettings::readLeadingNumber ("-inf"), 0.0f);
    EXPECT_TRUE (std::isnan (EngineSettings::readLeadingNumber ("nan")));

    // A sign with no digits is no number: plain zero wherever it runs (JUCE's own
    // reader gives -0 for it on Windows and +0 on Linux).
    for (auto* text : { "-.", "-", "-e5", "+." })
    {
        EXPECT_EQ (EngineSettings::readLeadingNumber (text), 0.0f) << text;
        EXPECT_FALSE (std::signbit (EngineSettings::readLeadingNumber (text))) << text;
    }
}

TEST (NumberReading, EveryOrdinaryNumberReadsBitForBitAsJuceReadsIt)
{
    const char* texts[] = {
        "0", "1", "-1.5e2", "0.1", "3.14159265358979323846", "1e38", "3.4028235e38", "3.4028236e38", "1e39",
        "1e-45", "1.4e-45", "7e-46", "-1e-50", "1e308", "1e309", "1e-400", "123456789012345678901234567890",
        "00000000000000000000001e0", "1e+5", "1E-5", "1e", "1e+", "5.e3",
        "12abc", " \t\n42", "+.5", ".", "e5", "inf", "-INF", "nan", "NaN", "infinity", "0x1p3",
        "1e999999999", "1e-999999999", "9e000000000000000000000000001",
        "\xe2\x80\x83" "7",   // white space beyond ASCII, as JUCE judges it
    };

    for (auto* utf8 : texts)
    {
        const auto text = juce::String::fromUTF8 (utf8);
        const auto read = EngineSettings::readLeadingNumber (text);
        const auto juce = text.getFloatValue();
        EXPECT_EQ (std::memcmp (&read, &juce, sizeof (float)), 0) << utf8 << ": " << read << " is not " << juce;
    }
}

TEST (NumberReading, NumbersJuceMisreadsReadAsTheirValue)
{
    // JUCE gathers the exponent in an int ("1e4294967297" read as 10), spells
    // a long integer part's exponent with three digits (the 1100-digit number
    // below read as 1e17), keeps eighteen digits after the point even when they
    // are all zeros (1e-30 read as 0) and takes any mantissa with an exponent
    // past 309 for an infinity (0e400 read as one); "-0" loses its sign there.
    const auto ones = std::string (1100, '1');
    constexpr auto infinity = std::numeric_limits<float>::infinity();

    struct Case { std::string text; float expected; };
    const Case cases[] = {
        { "1e4294967297", infinity },    { "-1e4294967297", -infinity },
        { "1e-4294967297", 0.0f },       { "-1e-4294967297", -0.0f },
        { "2.5e99999999999999999999", infinity },
        { "-0", -0.0f },                 { "-0e5", -0.0f },
        { "0e4294967297", 0.0f },        { "0e400", 0.0f },    { "-0.0e400", -0.0f },
        { "0.000000000000000000000000000001", 1.0e-30f },    { "-0.0000000000000000000000025e3", -2.5e-21f },
        { "0.0000000000000000000001e310", infinity },        { "0.00000000000000000000001e-300", 0.0f },
        { ".e4294967297", 0.0f },        // no digits: no number, the exponent is never read
        { ones, infinity },              { "-" + ones + "x", -infinity },
        { ones + "e-1090", (float) 1.11111111111111111e9 },   // with an exponent JUCE reads it right
    };

    for (const auto& c : cases)
    {
        const auto read = EngineSettings::readLeadingNumber (juce::String (c.text));
        EXPECT_EQ (std::memcmp (&read, &c.expected, sizeof (float)), 0) << c.text.substr (0, 40) << ": " << read;
    }
}

TEST (RangeBounds, TextsThatReadAsNoFiniteFloatAreRefused)
{
    using Problem = EngineSettings::BoundProblem;
    struct Case { const char* text; Problem problem; float bound; };

    const Case cases[] = {
        { "nan", Problem::notANumber, 0.0f },        { "NaN", Problem::notANumber, 0.0f },
        { " -nan", Problem::notANumber, 0.0f },      { "inf", Problem::infinite, 0.0f },
        { "-inf", Problem::infinite, 0.0f },         { "+Infinity", Problem::infinite, 0.0f },
        { "\tINF", Problem::infinite, 0.0f },        { "1e39", Problem::beyondFloat, 0.0f },
        { "-1e39", Problem::beyondFloat, 0.0f },     { "3.4028236e38", Problem::beyondFloat, 0.0f },
        { "1e400", Problem::beyondFloat, 0.0f },     { "1e4294967297", Problem::beyondFloat, 0.0f },
        { "3.4028234e38", Problem::none, 3.4028234e38f }, { "-180", Problem::none, -180.0f },
        { "0.5", Problem::none, 0.5f },              { "1e-50", Problem::none, 0.0f },
        { "", Problem::none, 0.0f },                 { "abc", Problem::none, 0.0f },
        { "12abc", Problem::none, 12.0f },           { "in", Problem::none, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ ((int) EngineSettings::checkRangeBound (c.text), (int) c.problem);
        EXPECT_EQ (EngineSettings::describe (c.problem).isEmpty(), c.problem == Problem::none);
        EXPECT_EQ (EngineSettings::readRangeBound (c.text), c.bound);
    }

    EXPECT_EQ (EngineSettings::describe (Problem::notANumber), "not a number");
    EXPECT_EQ (EngineSettings::describe (Problem::infinite), "infinite");
    EXPECT_EQ (EngineSettings::describe (Problem::beyondFloat), "beyond a float");
    EXPECT_EQ (EngineSettings::rangeFieldWords (ConfigFields::pitchOscMin), "pitch min");
    EXPECT_EQ (EngineSettings::rangeFieldWords (ConfigFields::yawOscMax), "yaw max");
}

TEST (RangeBounds, AStoredBoundThatIsNoFiniteFloatReadsAsAnEmptyField)
{
    ConfigValues v;
    v.rollOscMin = "nan";
    v.rollOscMax = "90";
    v.pitchOscMin = "-inf";
    v.pitchOscMax = "1e39";
    v.yawOscMin = "-180";
    v.yawOscMax = "180x";
    v.portNumber = "inf";   // a port, not a bound: it reads as 0 and stays as typed

    const auto engine = EngineSettings::toEngineValues (v);
    EXPECT_EQ (engine.roll.min, 0.0f);
    EXPECT_EQ (engine.roll.max, 90.0f);
    EXPECT_EQ (engine.pitch.min, 0.0f);
    EXPECT_EQ (engine.pitch.max, 0.0f);

    EXPECT_TRUE (EngineSettings::repairTexts (v));
    EXPECT_EQ (v.rollOscMin, "");
    EXPECT_EQ (v.rollOscMax, "90");
    EXPECT_EQ (v.pitchOscMin, "");
    EXPECT_EQ (v.pitchOscMax, "");
    EXPECT_EQ (v.yawOscMin, "-180");
    EXPECT_EQ (v.yawOscMax, "180x");
    EXPECT_EQ (v.portNumber, "inf");
    EXPECT_FALSE (EngineSettings::repairTexts (v));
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
