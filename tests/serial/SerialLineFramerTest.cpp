#include "engine/SerialLineFramer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace
{
    using Sample = std::array<double, 4>;

    // Values as they come out of the parser: read as float, widened.
    Sample q (float w, float x, float y, float z)
    {
        return { w, x, y, z };
    }

    // Feeds one poll per chunk (an empty chunk is a poll that read nothing)
    // and returns the samples, in order.
    std::vector<Sample> samplesFrom (SerialLineFramer& framer, const std::vector<std::string>& polls)
    {
        std::vector<Sample> samples;
        std::vector<std::string> lines;

        for (const auto& chunk : polls)
        {
            lines.clear();
            framer.addBytes (chunk.data(), chunk.size(), lines);
            framer.endPoll (lines);

            for (const auto& line : lines)
            {
                double wxyz[4] {};

                if (SerialLineFramer::parseQuaternion (line, wxyz))
                    samples.push_back ({ wxyz[0], wxyz[1], wxyz[2], wxyz[3] });
            }
        }

        return samples;
    }

    std::vector<Sample> samplesFrom (const std::vector<std::string>& polls)
    {
        SerialLineFramer framer;
        return samplesFrom (framer, polls);
    }

    struct FramingCase
    {
        const char* what;
        std::vector<std::string> polls;
        std::vector<Sample> expected;
    };
}

TEST (SerialLineFramer, FramingCases)
{
    const std::string overlong (2000, '7');
    const std::string longestLine = "1,0,0," + std::string (SerialLineFramer::maxLineLength - 6, '0');

    const std::vector<FramingCase> cases {
        { "CR LF", { "1,0,0,0\r\n" }, { q (1, 0, 0, 0) } },
        { "LF only", { "0.7071,0.7071,0,0\n" }, { q (0.7071f, 0.7071f, 0, 0) } },
        { "CR only", { "1,0,0,0\r0,1,0,0\r" }, { q (1, 0, 0, 0), q (0, 1, 0, 0) } },
        { "no line end, then a quiet poll", { "0.7071,0.7071,0,0", "" }, { q (0.7071f, 0.7071f, 0, 0) } },
        { "no line end, still sending", { "0.7071,0.7071,0,0" }, {} },
        { "two lines in one read", { "1,0,0,0\n0,1,0,0\n" }, { q (1, 0, 0, 0), q (0, 1, 0, 0) } },
        { "a line split over three reads", { "0.5,0.5", ",0.5,", "0.5\n" }, { q (0.5f, 0.5f, 0.5f, 0.5f) } },
        { "tail and head with three commas in one read",
          { "0.1,0.2,0.3,0.4\n0.5", ",0.6,0.7,0.8\n-1,0" },
          { q (0.1f, 0.2f, 0.3f, 0.4f), q (0.5f, 0.6f, 0.7f, 0.8f) } },
        { "a pause inside a line once line ends were seen",
          { "1,0,0,0\n0.5,0.5", "", "", ",0.5,0.5\n" },
          { q (1, 0, 0, 0), q (0.5f, 0.5f, 0.5f, 0.5f) } },
        { "fields that are not numbers read 0", { "a,b,c,d\n" }, { q (0, 0, 0, 0) } },
        { "a quoted comma does not split", { "\"1,2\",3,4,5\n" }, { q (0, 3, 4, 5) } },
        { "other field counts are dropped", { "1,2,3\n1,2,3,4,5\n\n1,,2,3\n" }, { q (1, 0, 2, 3) } },
        { "signs, exponents, spaces and trailing text",
          { " -0.5e0, +2.5E-1 ,1x,0.25\n" }, { q (-0.5f, 0.25f, 1, 0.25f) } },
        { "text ends at a zero byte", { std::string ("1,0,0,0\0,9,9\n", 13) }, { q (1, 0, 0, 0) } },
        { "an overlong line is discarded up to its end",
          { overlong.substr (0, 900), overlong.substr (900) + "1,0,0,0\n0,0,1,0\n" }, { q (0, 0, 1, 0) } },
        { "an overlong line without any line end, then a quiet poll",
          { overlong, "", "0,1,0,0", "" }, { q (0, 1, 0, 0) } },
        { "the longest line kept", { longestLine + "\n" }, { q (1, 0, 0, 0) } },
        { "bytes above ASCII are no digits", { "\xc3\xa9" "1,\xff" "2,3,4\n" }, { q (0, 0, 3, 4) } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (samplesFrom (c.polls), c.expected) << c.what;
}

TEST (SerialLineFramer, ResetForgetsAHalfLine)
{
    SerialLineFramer framer;
    EXPECT_TRUE (samplesFrom (framer, { "0.5,0.5,0.5\n0.9,0.9" }).empty());

    framer.reset();
    EXPECT_EQ (samplesFrom (framer, { ",1,1\n", "1,0,0,0\n" }), std::vector<Sample> { q (1, 0, 0, 0) });
}

TEST (SerialLineFramer, EveryByteSplitGivesTheSameSamples)
{
    const std::string stream = "0.9993,0.0121,-0.0342,0.0050\r\n1,0,0,0\n0,0,0.7071,0.7071\r\n";
    const std::vector<Sample> expected { q (0.9993f, 0.0121f, -0.0342f, 0.0050f), q (1, 0, 0, 0),
                                         q (0, 0, 0.7071f, 0.7071f) };

    // Every read brings bytes: a pause of a whole poll inside the very first
    // line is indistinguishable from a sender without line ends.
    for (std::size_t first = 0; first <= stream.size(); ++first)
        for (std::size_t second = first + 1; second <= stream.size(); second += 3)
            EXPECT_EQ (samplesFrom ({ stream.substr (0, first), stream.substr (first, second - first),
                                      stream.substr (second) }),
                       expected) << "cut at " << first << " and " << second;
}
