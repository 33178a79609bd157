#include "logic/input/MidiByteStream.h"

namespace
{
    // Data bytes a channel or system common status takes; -1 for none known.
    int dataBytesOf (std::uint8_t status) noexcept
    {
        switch (status & 0xf0)
        {
            case 0xc0:
            case 0xd0:
                return 1;
            case 0xf0:
                break;
            default:
                return 2;
        }

        switch (status)
        {
            case 0xf1:
            case 0xf3:
                return 1;
            case 0xf2:
                return 2;
            default:
                return 0;   // F4, F5, F6: nothing follows
        }
    }
}

MidiByteStream::Event MidiByteStream::push (std::uint8_t byte) noexcept
{
    // Real-time messages may come anywhere, even inside a system exclusive message.
    if (byte >= 0xf8)
        return {};

    if ((byte & 0x80) != 0)
        return statusByte (byte);

    return dataByte (byte);
}

void MidiByteStream::reset() noexcept
{
    inSysEx = false;
    bodySize = 0;
    runningStatus = 0;
    dataCount = 0;
}

MidiByteStream::Event MidiByteStream::statusByte (std::uint8_t byte) noexcept
{
    Event event;

    if (inSysEx)
    {
        inSysEx = false;

        if (byte == 0xf7)
        {
            event.bodySize = bodySize;

            if (bodySize > maxSysExBody)
            {
                event.kind = Event::Kind::sysExTooLong;
            }
            else
            {
                event.kind = Event::Kind::sysEx;
                event.body = body.data();
            }

            return event;
        }

        // Any other status ends the message before its F7; that status still
        // begins what it begins.
        event.kind = Event::Kind::sysExCutShort;
        event.bodySize = bodySize;
    }

    dataCount = 0;

    if (byte == 0xf0)
    {
        inSysEx = true;
        bodySize = 0;
        runningStatus = 0;
        return event;
    }

    if (byte == 0xf7)
    {
        // An end with no start: nothing to end.
        runningStatus = 0;
        return event;
    }

    if (byte >= 0xf0)
    {
        // System common: ends running status. F6 takes no data and completes at once,
        // but nothing here needs it.
        runningStatus = dataBytesOf (byte) > 0 ? byte : 0;
        return event;
    }

    runningStatus = byte;
    return event;
}

MidiByteStream::Event MidiByteStream::dataByte (std::uint8_t byte) noexcept
{
    if (inSysEx)
    {
        if (bodySize < maxSysExBody)
            body[bodySize] = byte;

        // Counted beyond the buffer too, up to where the count could wrap.
        if (bodySize <= maxSysExBody)
            ++bodySize;

        return {};
    }

    if (runningStatus == 0)
        return {};   // a stray data byte: no status to give it meaning

    data[dataCount++] = byte;

    if (dataCount < dataBytesOf (runningStatus))
        return {};

    Event event;
    event.status = runningStatus;
    event.data1 = data[0];
    event.data2 = dataCount > 1 ? data[1] : 0;
    dataCount = 0;

    // System common messages do not run on; channel messages do.
    if (runningStatus >= 0xf0)
    {
        runningStatus = 0;
        return {};
    }

    event.kind = Event::Kind::channel;
    return event;
}
