#include "logic/input/DatagramDispatcher.h"

#include "logic/input/OpentrackParser.h"
#include "logic/input/OscReader.h"

namespace TrackerParser
{
namespace
{
    using FormatParser = std::optional<Event> (*) (const char* data, size_t size, const InputKey& key);

    // Broken OSC is never someone else's format: a broken message is never taken
    // for a head pose.
    std::optional<Event> claimBrokenOsc (const char* data, size_t size, const InputKey&)
    {
        return Osc::opensAsOsc (data, size) ? std::optional<Event> (Event {}) : std::nullopt;
    }

    // The formats tried, in order, on what is not well-formed OSC: the first parser
    // that claims the bytes (gives a value, even an empty event) reads them. A new
    // tracker format is a file of its own in this folder with a parser of this shape
    // (nothing for bytes that are not its format) and one line here, placed before
    // any format that would claim its bytes.
    constexpr FormatParser otherFormats[] =
    {
        claimBrokenOsc,
        Opentrack::parse,
    };
} // namespace

//==============================================================================
Datagram readDatagram (const char* data, size_t size, const InputKey& key, const TrackerForms* forms)
{
    // An empty datagram carries no data to judge.
    if (size == 0)
        return {};

    if (size < 4)
    {
        Datagram tooShort;
        tooShort.malformed = true;
        return tooShort;
    }

    if (const auto osc = Osc::read (data, size, key, forms))
        return *osc;

    for (const auto parse : otherFormats)
    {
        if (const auto event = parse (data, size, key))
        {
            if (event->kind != Event::Kind::nothing)
                return { *event };

            break;
        }
    }

    return Osc::unread (data, size, forms);
}
} // namespace TrackerParser
