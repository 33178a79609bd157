#pragma once

#include "logic/input/OscWireParser.h"

#include <juce_osc/juce_osc.h>

#include <optional>

/**
    Messages and bundles the OSC library parsed, read as the tracker input reads
    them: what the program did when it received with juce::OSCReceiver, and what the
    tests and the OSC fuzzer hold the program's own datagram reading against. Pure
    functions, any thread.
*/
namespace TrackerParser
{
    /** A message the OSC library parsed, as OscWire::interpret reads its address and
        arguments: int32 and float32 arguments are numbers, each taken at its value;
        any other type is not.
    */
    inline Event readOscMessage (const juce::OSCMessage& message, const InputKey& key)
    {
        OscWire::Arguments args;

        for (const auto& arg : message)
        {
            if (arg.isFloat32())     args.add ((double) arg.getFloat32());
            else if (arg.isInt32())  args.add ((double) arg.getInt32());
            else                     args.add (std::nullopt);
        }

        const auto address = message.getAddressPattern().toString();
        return OscWire::interpret (address.toRawUTF8(), args, key);
    }

    /** A bundle is read as its first element, when that is a message. */
    inline Event readOscBundle (const juce::OSCBundle& bundle, const InputKey& key)
    {
        if (bundle.isEmpty() || ! bundle[0].isMessage())
            return {};

        return readOscMessage (bundle[0].getMessage(), key);
    }
}
