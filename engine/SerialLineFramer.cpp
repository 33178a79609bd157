#include "engine/SerialLineFramer.h"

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

bool SerialLineFramer::parseQuaternion (const std::string& line, double (&wxyz)[4])
{
    // 8-bit text: only ASCII can belong to a number, so other bytes become '?'
    // rather than being decoded as (possibly broken) UTF-8.
    char text[maxLineLength + 1];
    std::size_t length = 0;

    for (const char c : line)
    {
        if (c == '\0' || length == maxLineLength)
            break;

        text[length++] = (static_cast<unsigned char> (c) < 0x80) ? c : '?';
    }

    juce::StringArray fields;
    fields.addTokens (juce::String (text, length), ",", "\"");

    if (fields.size() != 4)
        return false;

    for (int i = 0; i < 4; ++i)
        wxyz[i] = static_cast<double> (fields[i].getFloatValue());

    return true;
}
