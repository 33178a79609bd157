#include "engine/SerialLineFramer.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <string>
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

    // Feeds the stream read by read, as Bridge::timerCallback does, and ends with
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

    // Bridge::timerCallback turns each line into a sample with this. Where no
    // double quote can join fields, the field count is the comma count plus one.
    void checkParse (const std::string& line)
    {
        constexpr double untouched = -12345.0;
        double wxyz[4] = { untouched, untouched, untouched, untouched };

        const bool parsed = SerialLineFramer::parseQuaternion (line, wxyz);

        if (! parsed)
            for (auto v : wxyz)
                check (v == untouched, "a line that is no sample leaves the values alone");

        const auto text = line.substr (0, line.find ('\0'));

        if (text.find ('"') == std::string::npos)
        {
            const auto commas = std::count (text.begin(), text.end(), ',');
            check (parsed == (commas == 3), "a line is a sample exactly when it has four fields");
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
