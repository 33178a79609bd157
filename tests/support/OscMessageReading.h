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
    /** A message the OSC library parsed:
        - "/bridge/quat" with four numbers (int32, float32 or float64, each taken at
          its value) is a quaternion in the order the key gives;
        - "/bridge/ypr" with three numbers is yaw, pitch and roll in degrees, in the
          program's own convention;
        - "/bridge/reset", whatever its arguments, asks for a recentre;
        - "/bridge/calibrate", whatever its arguments, starts the mounting calibration.
        Addresses are compared exactly. Another argument count or type, or any other
        address, gives nothing.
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
