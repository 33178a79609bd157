#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/*  Cuts the tracker's byte stream into lines. A tracker sends one sample per
    line at up to 1000 lines a second, and each read (a "poll": what the reader
    got in one go, or a quiet spell) sees the stream in pieces that rarely align
    with lines, so the unfinished line is kept between polls.

    A line ends at LF or CR (CR LF gives one line). A sender that never ends its
    lines still works: until the first line end has been seen, a remainder that
    no new bytes followed for one whole poll is taken as a line. Once line ends
    have been seen a pause never cuts a line, since the rest of a line delayed
    in transit would otherwise turn into a second, corrupted sample. A line
    longer than maxLineLength without an end is discarded up to its end.

    A port opened while the tracker is sending can start in the middle of a
    line, and such a tail often still holds four fields. So a new stream is
    discarded up to its first line boundary: a line end, or (before any line end
    was seen) a poll that brought no bytes. A first poll that is silent loses
    nothing; otherwise at most the first line is lost.
*/
class SerialLineFramer
{
public:
    /** Longest line kept; anything longer is noise, not a tracker's sample. */
    static constexpr std::size_t maxLineLength = 1024;

    SerialLineFramer();

    /** Adds bytes read during the current poll; appends each line they complete
        to lines, without its line end, in arrival order. Empty lines are skipped.
        [the port's reader] */
    void addBytes (const char* data, std::size_t size, std::vector<std::string>& lines);

    /** Ends the current poll. After a poll that brought no bytes, a waiting
        remainder from a sender that has shown no line ends is appended to lines.
        [the port's reader] */
    void endPoll (std::vector<std::string>& lines);

    /** True while a poll that brings no bytes still means something: until the
        first line end, when silence ends a line and marks the first line boundary.
        A reader that sleeps until bytes come need only wake for silence till then.
        [the port's reader] */
    bool needsSilentPolls() const noexcept   { return ! seenLineEnd; }

    /** True once the stream's first line boundary has passed: from then on each line
        the sender completes is handed on. False again while a line too long is
        discarded, up to its end. [the port's reader] */
    bool isInStep() const noexcept   { return ! discarding; }

    /** Forgets everything, for a newly opened port: bytes are discarded again up
        to the first line boundary. [the port's reader] */
    void reset();

private:
    std::string pending;
    bool discarding = true;   // skipping to the next line boundary
    bool bytesThisPoll = false;
    bool seenLineEnd = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SerialLineFramer)
};
