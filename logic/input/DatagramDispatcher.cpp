#include "logic/input/DatagramDispatcher.h"

#include "logic/input/JuceOscReceiverRules.h"
#include "logic/input/OpentrackParser.h"
#include "logic/input/OscWireParser.h"

namespace TrackerParser
{
namespace
{
    using FormatParser = std::optional<Event> (*) (const char* data, size_t size, const InputKey& key);

    // The formats the OSC library does not read, in the order they are tried: the
    // first parser that claims the bytes (gives a value, even an empty event) reads
    // them. A new tracker format is a file of its own in this folder with a parser of
    // this shape (nothing for bytes that are not its format) and one line here, placed
    // before any format that would claim its bytes.
    constexpr FormatParser unparsedFormats[] =
    {
        OscWire::parse,
        Opentrack::parse,
    };
} // namespace

//==============================================================================
Event readUnparsedDatagram (const char* data, size_t size, const InputKey& key)
{
    for (const auto parse : unparsedFormats)
        if (const auto event = parse (data, size, key))
            return *event;

    return {};
}

Datagram readDatagram (const char* data, size_t size, const InputKey& key)
{
    // An empty datagram carries no data to judge.
    if (size == 0)
        return {};

    if (const auto read = JuceOscReceiverRules::read (data, size, key))
        return *read;

    const auto event = readUnparsedDatagram (data, size, key);

    if (event.kind != Event::Kind::nothing)
        return { event };

    return OscWire::unread (data, size);
}
} // namespace TrackerParser
