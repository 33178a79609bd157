#include "logic/input/SerialLineParser.h"
#include "support/TrackerReadings.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace TrackerReadings;

//==============================================================================
TEST (TrackerNumbers, OnlyWholeNumberTokensAreNumbers)
{
    const char* const accepted[] = { "0", "-0", "+1", "1.", ".5", "-.5", "0.9993", "12345678901234567890",
                                     "1e0", "1E-3", "2.5e+2", "1e0308", "1e-0320", "1e00000000001",
                                     "0.000000000000000000000000000000000000001" };

    for (const auto* text : accepted)
    {
        const auto number = TrackerParser::readStrictDecimal (text);
        ASSERT_TRUE (number.has_value()) << text;
        EXPECT_EQ (*number, juce::String (text).getDoubleValue()) << text;
    }

    const char* const rejected[] = { "", " 1", "1 ", "+", "-", ".", "+.", "e1", ".e1", "1e", "1e+", "1e-",
                                     "1.2.3", "1..2", "--1", "+-1", "1x", "x1", "0x1p3", "1,5", "nan", "inf",
                                     "-inf", "Infinity", "1e99999", "1e-10000", "1_000", "\xc2\xbd", "1\t" };

    for (const auto* text : rejected)
        EXPECT_FALSE (TrackerParser::readStrictDecimal (text).has_value()) << describe (text);
}

TEST (SerialLines, AcceptedFormsGiveExactlyTheirSample)
{
    struct Case
    {
        std::string line;
        const char* key;
        Quaternion expected;
    };

    const Case cases[] = {
        { "0.9993,0.0121,-0.0342,0.0050", InputKeys::wFirst, q (0.9993f, 0.0121f, -0.0342f, 0.0050f) },
        { "1;0;0;0", InputKeys::wFirst, q (1, 0, 0, 0) },
        { "0.5\t-0.5\t0.25\t1", InputKeys::wFirst, q (0.5f, -0.5f, 0.25f, 1) },
        { "0.5 -0.5 0.25 1", InputKeys::wFirst, q (0.5f, -0.5f, 0.25f, 1) },
        { "  0.5   -0.5 \t 0.25\t\t1  ", InputKeys::wFirst, q (0.5f, -0.5f, 0.25f, 1) },
        { " 0.5 , -0.5 ,0.25,\t1 ", InputKeys::wFirst, q (0.5f, -0.5f, 0.25f, 1) },
        { "0.5;-0.5,0.25;1", InputKeys::wFirst, q (0.5f, -0.5f, 0.25f, 1) },
        { "+1,-0,.5,5.", InputKeys::wFirst, q (1, -0.0f, 0.5f, 5) },
        { "1e0,2E-1,3e+0,4.5e-02", InputKeys::wFirst, q (1, 0.2f, 3, 0.045f) },
        { std::string ("1,0,0,0\0,9", 10), InputKeys::wFirst, q (1, 0, 0, 0) },
        { "0.1,0.2,0.3,0.9", InputKeys::wLast, q (0.9f, 0.1f, 0.2f, 0.3f) },
        { "0.1 0.2 0.3 0.9", "qW, qX, -qZ, qY", q (0.1f, 0.2f, 0.9f, -0.3f) },
    };

    for (const auto& c : cases)
    {
        const auto sample = TrackerParser::parseSerialLine (c.line, keyOf (c.key));
        ASSERT_TRUE (sample.has_value()) << describe (c.line);
        EXPECT_TRUE (same (*sample, c.expected)) << describe (c.line) << " gave " << sample->w << ", " << sample->x
                                                 << ", " << sample->y << ", " << sample->z;
    }

    // Three numbers are yaw, pitch and roll in degrees, whatever the key.
    struct Angles
    {
        const char* line;
        float yaw, pitch, roll;
    };

    const Angles angles[] = {
        { "30,0,0", 30, 0, 0 },
        { "0 20 0", 0, 20, 0 },
        { "0;0;-15", 0, 0, -15 },
        { "-40.5\t10.25\t5", -40.5f, 10.25f, 5 },
        { "170, -120, 60", 170, -120, 60 },
    };

    for (const auto& a : angles)
        for (const auto* key : { InputKeys::wFirst, InputKeys::opentrackOsc })
        {
            const auto sample = TrackerParser::parseSerialLine (a.line, keyOf (key));
            ASSERT_TRUE (sample.has_value()) << a.line;
            EXPECT_TRUE (readsAs (*sample, a.yaw, a.pitch, a.roll)) << a.line;
        }
}

TEST (SerialLines, MalformedLinesGiveNothing)
{
    const std::string malformed[] = {
        "", "   ", "\t", "1", "1,0", "1 0", "1,0,0,0,0", "1 0 0 0 0", "1,,0,0", "1,0,0,", ",1,0,0", "1,0,0,0,",
        "1;;0;0", "a,b,c,d", "1.2.3,0,0,0", "1x,0,0,0", "0x1p3,0,0,0", "nan,0,0,0", "1,inf,0,0", "1,0,0,-nan",
        "\"1,2\",3,4,5", "\"1\",0,0,0", "1,0 0,0", "1 0,0,0", "1,0,0,0 5", "1e,0,0,0", "1e+,0,0,0", "-,0,0,0",
        ".,0,0,0", "1e99999,0,0,0", "\xc3\xa9" "1,2,3,4", "1,\xff" "2,3,4", "w=1,x=0,y=0,z=0", "1,0,0,0 # ok",
        "1,0,0,0\r", "30,0,x", std::string ("\0" "1,0,0,0", 8), "1\v0\v0\v0",
    };

    for (const auto& line : malformed)
        for (const auto* key : { InputKeys::wFirst, InputKeys::wLast })
            EXPECT_FALSE (TrackerParser::parseSerialLine (line, keyOf (key)).has_value()) << describe (line);
}

TEST (SerialLines, FourCommaSeparatedNumbersReadAsTheFirstReleaseReadThem)
{
    // The first release read each of four comma-separated fields with
    // juce::String::getFloatValue. For every well-formed field, however it is
    // spelled, the sample must be the same to the last bit.
    std::mt19937 random (1105);
    std::uniform_real_distribution<double> magnitude (-3.0, 3.0);
    std::uniform_int_distribution<int> pick (0, 6);

    auto spell = [&]
    {
        const auto value = std::pow (10.0, magnitude (random)) * (pick (random) < 3 ? -1.0 : 1.0);
        char text[64];

        switch (pick (random))
        {
            case 0:  std::snprintf (text, sizeof (text), "%.4f", value); break;
            case 1:  std::snprintf (text, sizeof (text), "%.9g", value); break;
            case 2:  std::snprintf (text, sizeof (text), "%.17g", value); break;
            case 3:  std::snprintf (text, sizeof (text), "%e", value); break;
            case 4:  std::snprintf (text, sizeof (text), "%+.3E", value); break;
            case 5:  std::snprintf (text, sizeof (text), "%.25f", value); break;
            default: std::snprintf (text, sizeof (text), "%.0f.", value); break;
        }

        return std::string (text);
    };

    for (int i = 0; i < 20000; ++i)
    {
        const std::string fields[] { spell(), spell(), spell(), spell() };
        const auto line = fields[0] + "," + fields[1] + "," + fields[2] + "," + fields[3];

        const auto sample = TrackerParser::parseSerialLine (line, InputKey());
        ASSERT_TRUE (sample.has_value()) << line;

        const auto firstRelease = q (juce::String (fields[0]).getFloatValue(), juce::String (fields[1]).getFloatValue(),
                                     juce::String (fields[2]).getFloatValue(), juce::String (fields[3]).getFloatValue());
        ASSERT_TRUE (same (*sample, firstRelease)) << line;
    }
}
