#include "logic/input/SerialLineFramer.h"

SerialLineFramer::SerialLineFramer()
{
    pending.reserve (maxLineLength);
}

void SerialLineFramer::addBytes (const char* data, std::size_t size, std::vector<std::string>& lines)
{
    if (size > 0)
        bytesThisPoll = true;

    for (std::size_t i = 0; i < size; ++i)
    {
        const char c = data[i];

        if (c == '\n' || c == '\r')
        {
            seenLineEnd = true;

            if (! discarding && ! pending.empty())
                lines.push_back (pending);

            pending.clear();
            discarding = false;
            continue;
        }

        if (discarding)
            continue;

        if (pending.size() >= maxLineLength)
        {
            pending.clear();
            discarding = true;
            continue;
        }

        pending.push_back (c);
    }
}

void SerialLineFramer::endPoll (std::vector<std::string>& lines)
{
    if (! bytesThisPoll && ! seenLineEnd)
    {
        if (! discarding && ! pending.empty())
            lines.push_back (pending);

        pending.clear();
        discarding = false;
    }

    bytesThisPoll = false;
}

void SerialLineFramer::reset()
{
    pending.clear();
    discarding = true;
    bytesThisPoll = false;
    seenLineEnd = false;
}
