#pragma once

#include "logic/input/TrackerAddresses.h"
#include "logic/input/TrackerEvent.h"
#include "logic/orientation/InputKey.h"
#include "logic/orientation/Orientation.h"

#include <juce_osc/juce_osc.h>

/** What the tracker's messages mean (README, "What the tracker may send"), told from
    the OSC library's own parsed message, apart from the program's reader: the checks
    that compare the reader with the library (a test, the OSC fuzz target) share it.
*/
namespace OscLibraryMeaning
{
/** A bundle's first message, through nested bundles' first elements. */
inline const juce::OSCMessage* firstMessage (const juce::OSCBundle& bundle)
{
    if (bundle.isEmpty())
        return nullptr;

    return bundle[0].isMessage() ? &bundle[0].getMessage() : firstMessage (bundle[0].getBundle());
}

/** The event a message stands for, read with the input key. */
inline TrackerParser::Event meaningOf (const juce::OSCMessage& message, const InputKey& key)
{
    using Event = TrackerParser::Event;
    const auto address = message.getAddressPattern().toString();

    if (address == TrackerAddresses::reset)
        return Event::resetRequest();

    if (address == TrackerAddresses::calibrate)
        return Event::calibrationRequest();

    const auto count = address == TrackerAddresses::quat ? 4 : (address == TrackerAddresses::ypr ? 3 : -1);

    if (message.size() != count)
        return {};

    double numbers[4] {};

    for (int i = 0; i < count; ++i)
    {
        const auto& arg = message[i];

        if (arg.isFloat32())
            numbers[i] = (double) arg.getFloat32();
        else if (arg.isInt32())
            numbers[i] = (double) arg.getInt32();
        else
            return {};
    }

    if (count == 4)
        return Event::sampleOf (key.apply (numbers));

    return Event::sampleOf (Orientation::fromEulerAngles (numbers[0], numbers[1], numbers[2]));
}
} // namespace OscLibraryMeaning
