#include "logic/input/SerialLineFramer.h"
#include "logic/input/SerialLineParser.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace
{
    using Sample = std::array<double, 4>;

    // Values as they come out of the line parser: read as float, widened.
    Sample q (float w, float x, float y, float z)
    {
        return { w, x, y, z };
    }

    // A poll that read nothing.
    const std::string silent;

    // Feeds one poll per chunk, from the opening of the port on, and returns
    // the samples, in order.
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
                if (const auto sample = TrackerParser::parseSerialLine (line, InputKey()))
                    samples.push_back ({ sample->w, sample->x, sample->y, sample->z });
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
        { "CR LF", { silent, "1,0,0,0\r\n" }, { q (1, 0, 0, 0) } },
        { "LF only", { silent, "0.7071,0.7071,0,0\n" }, { q (0.7071f, 0.7071f, 0, 0) } },
        { "CR only", { silent, "1,0,0,0\r0,1,0,0\r" }, { q (1, 0, 0, 0), q (0, 1, 0, 0) } },
        { "no line end, then a quiet poll", { silent, "0.7071,0.7071,0,0", silent }, { q (0.7071f, 0.7071f, 0, 0) } },
        { "no line end, still sending", { silent, "0.7071,0.7071,0,0" }, {} },
        { "two lines in one read", { silent, "1,0,0,0\n0,1,0,0\n" }, { q (1, 0, 0, 0), q (0, 1, 0, 0) } },
        { "a line split over three reads", { silent, "0.5,0.5", ",0.5,", "0.5\n" }, { q (0.5f, 0.5f, 0.5f, 0.5f) } },
        { "tail and head with three commas in one read",
          { silent, "0.1,0.2,0.3,0.4\n0.5", ",0.6,0.7,0.8\n-1,0" },
          { q (0.1f, 0.2f, 0.3f, 0.4f), q (0.5f, 0.6f, 0.7f, 0.8f) } },
        { "a pause inside a line once line ends were seen",
          { silent, "1,0,0,0\n0.5,0.5", silent, silent, ",0.5,0.5\n" },
          { q (1, 0, 0, 0), q (0.5f, 0.5f, 0.5f, 0.5f) } },
        { "lines that are no sample are dropped, the next is kept",
          { silent, "1,2\n1,2,3,4,5\n\na,b,c,d\n1,,2,3\n0,0,1,0\n" }, { q (0, 0, 1, 0) } },
        { "text ends at a zero byte", { silent, std::string ("1,0,0,0\0,9,9\n", 13) }, { q (1, 0, 0, 0) } },
        { "an overlong line is discarded up to its end",
          { silent, overlong.substr (0, 900), overlong.substr (900) + "1,0,0,0\n0,0,1,0\n" }, { q (0, 0, 1, 0) } },
        { "an overlong line without any line end, then a quiet poll",
          { silent, overlong, silent, "0,1,0,0", silent }, { q (0, 1, 0, 0) } },
        { "the longest line kept", { silent, longestLine + "\n" }, { q (1, 0, 0, 0) } },

        // Opened while the tracker sends: the stream may start inside a line.
        { "opened mid-line: the tail is dropped, the next lines kept",
          { "23,0.0121,-0.0342,0.0050\n1,0,0,0\n0,1", ",0,0\n" }, { q (1, 0, 0, 0), q (0, 1, 0, 0) } },
        { "opened mid-line, the tail spread over two polls",
          { "23,0.01", "21,-0.0342,0.0050\r\n0,0,1,0\r\n" }, { q (0, 0, 1, 0) } },
        { "opened between CR and LF", { "\n1,0,0,0\r\n" }, { q (1, 0, 0, 0) } },
        { "opened at a line start while sending: that line cannot be told from a tail",
          { "1,0,0,0\n0,1,0,0\n" }, { q (0, 1, 0, 0) } },
        { "opened in an overlong line", { overlong, "1,0,0,0\n0,0,0,1\n" }, { q (0, 0, 0, 1) } },
        { "silent first poll, then a whole line",
          { silent, "0.9923,0.0121,-0.0342,0.0050\n" }, { q (0.9923f, 0.0121f, -0.0342f, 0.0050f) } },
        { "a sender without line ends opened mid-burst: that burst is dropped, later ones kept",
          { "23,0.0121,-0.0342,0.0050", silent, "1,0,0,0", silent, "0,1,0,0", silent },
          { q (1, 0, 0, 0), q (0, 1, 0, 0) } },
        { "a sender without line ends opened mid-burst, the burst spread over two polls",
          { "23,0.01", "21,-0.0342,0.0050", silent, "0,0,1,0", silent }, { q (0, 0, 1, 0) } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (samplesFrom (c.polls), c.expected) << c.what;
}

TEST (SerialLineFramer, ResetStartsANewStream)
{
    SerialLineFramer framer;
    EXPECT_EQ (samplesFrom (framer, { silent, "1,0,0,0\n0.99" }), std::vector<Sample> { q (1, 0, 0, 0) });

    // Reconnected while the tracker sends: neither the old half line nor the
    // new stream's first tail may become a sample.
    framer.reset();
    EXPECT_EQ (samplesFrom (framer, { "23,0.0121,-0.0342,0.0050\n0,0,0,1\n" }), std::vector<Sample> { q (0, 0, 0, 1) });

    // The new stream may come from a sender without line ends.
    framer.reset();
    EXPECT_EQ (samplesFrom (framer, { silent, "0,1,0,0", silent }), std::vector<Sample> { q (0, 1, 0, 0) });
}

// What the reader's status tells: whether a line the sender starts now is kept.
TEST (SerialLineFramer, InStepFromTheFirstLineBoundaryOn)
{
    struct Step
    {
        const char* what;
        std::string poll;
        bool inStep;
    };

    const std::string overlong (SerialLineFramer::maxLineLength + 10, '7');
    const Step steps[] {
        { "bytes at the opening: maybe a tail", "23,0.01", false },
        { "a silent poll ends it", silent, true },
        { "a line without an end", "0,0,0,1", true },
        { "a line too long", overlong, false },
        { "its end", "\n", true },
    };

    SerialLineFramer framer;
    std::vector<std::string> lines;
    EXPECT_FALSE (framer.isInStep()) << "a new stream";

    for (const auto& step : steps)
    {
        framer.addBytes (step.poll.data(), step.poll.size(), lines);
        framer.endPoll (lines);
        EXPECT_EQ (framer.isInStep(), step.inStep) << step.what;
    }

    framer.reset();
    EXPECT_FALSE (framer.isInStep()) << "after reset";
    framer.addBytes ("tail\n", 5, lines);
    EXPECT_TRUE (framer.isInStep()) << "a line end";
}

TEST (SerialLineFramer, EveryByteSplitGivesTheSameSamples)
{
    const std::string stream = "0.9993,0.0121,-0.0342,0.0050\r\n1,0,0,0\n0,0,0.7071,0.7071\r\n";
    const std::vector<Sample> expected { q (0.9993f, 0.0121f, -0.0342f, 0.0050f), q (1, 0, 0, 0),
                                         q (0, 0, 0.7071f, 0.7071f) };

    // The port was silent when opened, then every read brings bytes: a pause of
    // a whole poll inside the very first line is indistinguishable from a sender
    // without line ends.
    for (std::size_t first = 0; first <= stream.size(); ++first)
        for (std::size_t second = first + 1; second <= stream.size(); second += 3)
            EXPECT_EQ (samplesFrom ({ silent, stream.substr (0, first), stream.substr (first, second - first),
                                      stream.substr (second) }),
                       expected) << "cut at " << first << " and " << second;
}

TEST (SerialLineFramer, OpenedAtAnyByteKeepsEveryLineAfterTheFirstLineEnd)
{
    const std::vector<std::pair<std::string, Sample>> lines {
        { "0.9993,0.0121,-0.0342,0.0050", q (0.9993f, 0.0121f, -0.0342f, 0.0050f) }, { "1,0,0,0", q (1, 0, 0, 0) },
        { "0,0,0.7071,0.7071", q (0, 0, 0.7071f, 0.7071f) }, { "-0.5,0.5,-0.5,0.5", q (-0.5f, 0.5f, -0.5f, 0.5f) },
        { "0,1,0,0", q (0, 1, 0, 0) }
    };

    std::string stream;
    std::vector<std::size_t> lineStarts;

    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        lineStarts.push_back (stream.size());
        stream += lines[i].first + (i % 2 == 0 ? "\r\n" : "\n");
    }

    for (std::size_t open = 0; open < stream.size(); ++open)
    {
        // The tracker keeps sending: every poll brings a few bytes.
        std::vector<std::string> polls;

        for (std::size_t offset = open; offset < stream.size(); offset += 5)
            polls.push_back (stream.substr (offset, 5));

        const auto boundary = stream.find_first_of ("\r\n", open);
        std::vector<Sample> expected;

        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lineStarts[i] > boundary)
                expected.push_back (lines[i].second);

        EXPECT_EQ (samplesFrom (polls), expected) << "opened at " << open;
    }
}
