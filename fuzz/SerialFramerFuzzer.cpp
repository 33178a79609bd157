#include "logic/input/SerialLineFramer.h"
#include "logic/input/SerialLineParser.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace
{
    using fuzz::check;

    // How the poll hands the stream over: the first bytes of the input choose it.
    struct Polling
    {
        bool openedQuiet = false;            // the first poll after opening read nothing
        std::vector<std::uint8_t> chunks;    // one code per read, used in turn
    };

    // A read's length and whether its poll ends with it (and is followed by one
    // that reads nothing).
    std::size_t chunkLength (std::uint8_t code)   { return (std::size_t) (1 + (code & 0x3f)) * ((code & 0x40) != 0 ? 17 : 1); }
    bool endsPoll (std::uint8_t code)             { return (code & 0x80) != 0; }

    bool isLineEnd (char c)                       { return c == '\n' || c == '\r'; }

    // The lines the framer's rules give for the whole stream, whatever its cuts:
    // everything up to the first line end belongs to a line whose start may have
    // been missed, unless the port was quiet when opened; a line longer than the
    // limit is noise; the unfinished tail waits for its end, except from a sender
    // that has shown no line end at all, whose whole burst the quiet poll after
    // it takes as a line.
    std::vector<std::string> linesByTheRules (const std::string& stream, bool openedQuiet)
    {
        std::vector<std::string> lines;

        auto keep = [&lines] (std::string line)
        {
            if (! line.empty() && line.size() <= SerialLineFramer::maxLineLength)
                lines.push_back (std::move (line));
        };

        std::size_t start = 0;
        bool firstLine = true;

        for (std::size_t i = 0; i < stream.size(); ++i)
        {
            if (! isLineEnd (stream[i]))
                continue;

            if (! firstLine || openedQuiet)
                keep (stream.substr (start, i - start));

            firstLine = false;
            start = i + 1;
        }

        if (firstLine && openedQuiet)
            keep (stream);

        return lines;
    }

    // Feeds the stream read by read, as SerialReader's thread does, and ends with
    // a quiet poll. A quiet poll is inserted only where the rules say it changes
    // nothing: after the first line end.
    std::vector<std::string> framedLines (SerialLineFramer& framer, const std::string& stream, const Polling& polling)
    {
        std::vector<std::string> lines;
        bool lineEndFed = false;

        if (polling.openedQuiet)
            framer.endPoll (lines);

        std::size_t offset = 0;

        for (std::size_t read = 0; offset < stream.size(); ++read)
        {
            const auto code = polling.chunks[read % polling.chunks.size()];
            const auto length = std::min (chunkLength (code), stream.size() - offset);

            framer.addBytes (stream.data() + offset, length, lines);

            for (std::size_t i = offset; i < offset + length; ++i)
                lineEndFed = lineEndFed || isLineEnd (stream[i]);

            offset += length;

            if (endsPoll (code))
            {
                framer.endPoll (lines);

                if (lineEndFed)
                    framer.endPoll (lines);
            }
        }

        framer.endPoll (lines);
        framer.endPoll (lines);
        return lines;
    }

    void checkLines (const std::vector<std::string>& lines, const std::vector<std::string>& expected, const char* what)
    {
        check (lines == expected, what);

        for (const auto& line : lines)
        {
            check (! line.empty() && line.size() <= SerialLineFramer::maxLineLength, "a line is not empty and within the limit");
            check (line.find_first_of ("\r\n") == std::string::npos, "a line holds no line end");
        }
    }

    // Every key the Options window offers.
    const std::array<InputKey, 3>& keys()
    {
        static const auto all = []
        {
            std::array<InputKey, 3> k;

            for (size_t i = 0; i < k.size(); ++i)
                k[i] = *InputKey::parse (InputKeys::named[i].key).key;

            return k;
        }();

        return all;
    }

    bool sameValue (double a, double b)
    {
        return a == b || (std::isnan (a) && std::isnan (b));
    }

    // TrackerInputs turns each line into a sample with
    // TrackerParser::parseSerialLine. The key never decides whether a line is read;
    // and four comma-separated numbers with the usual key give what the first
    // release read from the line: each field through juce::String::getFloatValue.
    void checkParse (const std::string& line)
    {
        std::optional<Quaternion> samples[3];

        for (size_t i = 0; i < keys().size(); ++i)
            samples[i] = TrackerParser::parseSerialLine (line, keys()[i]);

        for (auto& sample : samples)
            check (sample.has_value() == samples[0].has_value(), "the key never decides whether a line is read");

        const auto text = line.substr (0, line.find ('\0'));

        if (std::count (text.begin(), text.end(), ',') != 3 || text.find (';') != std::string::npos)
            return;

        std::vector<std::string> fields;

        for (std::size_t start = 0;;)
        {
            const auto end = text.find (',', start);
            fields.push_back (text.substr (start, end == std::string::npos ? std::string::npos : end - start));

            if (end == std::string::npos)
                break;

            start = end + 1;
        }

        double firstRelease[4];
        bool allNumbers = true;

        for (size_t i = 0; i < 4; ++i)
        {
            auto field = std::string_view (fields[i]);

            while (! field.empty() && (field.front() == ' ' || field.front() == '\t'))
                field.remove_prefix (1);

            while (! field.empty() && (field.back() == ' ' || field.back() == '\t'))
                field.remove_suffix (1);

            allNumbers = allNumbers && TrackerParser::readStrictDecimal (field).has_value();
        }

        check (samples[0].has_value() == allNumbers, "four comma-separated fields are read when each is a number");

        if (allNumbers)
        {
            // Only numbers of the strict form reach JUCE's reading, whose exponent
            // overflows beyond nine digits.
            for (size_t i = 0; i < 4; ++i)
                firstRelease[i] = (double) juce::String (fields[i]).getFloatValue();

            const auto& q = *samples[0];
            check (sameValue (q.w, firstRelease[0]) && sameValue (q.x, firstRelease[1])
                       && sameValue (q.y, firstRelease[2]) && sameValue (q.z, firstRelease[3]),
                   "four comma-separated numbers read as the first release read them");
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Input: flags, count of chunk codes, the codes, then the byte stream.
    Polling polling;
    std::size_t pos = 0;

    if (pos < size)
        polling.openedQuiet = (data[pos++] & 1) != 0;

    const std::size_t numCodes = pos < size ? 1 + data[pos++] % 8 : 0;

    for (std::size_t i = 0; i < numCodes && pos < size; ++i)
        polling.chunks.push_back (data[pos++]);

    if (polling.chunks.empty())
        polling.chunks.push_back (0x3f);

    const std::string stream (reinterpret_cast<const char*> (data) + pos, size - pos);
    const auto expected = linesByTheRules (stream, polling.openedQuiet);

    // All at once, then in the chosen reads, then, after a reset, byte by byte
    // with a poll each: the same lines every time.
    SerialLineFramer oneRead;
    std::vector<std::string> lines;

    if (polling.openedQuiet)
        oneRead.endPoll (lines);

    oneRead.addBytes (stream.data(), stream.size(), lines);
    oneRead.endPoll (lines);
    oneRead.endPoll (lines);
    checkLines (lines, expected, "the whole stream in one read gives the lines of the rules");

    SerialLineFramer framer;
    checkLines (framedLines (framer, stream, polling), expected, "the chosen reads give the lines of the rules");

    framer.reset();
    checkLines (framedLines (framer, stream, { polling.openedQuiet, { 0x80 } }), expected,
                "after a reset, one byte per poll gives the lines of the rules");

    for (const auto& line : expected)
        checkParse (line);

    return 0;
}
