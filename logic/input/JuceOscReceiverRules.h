#pragma once

#include "logic/input/TrackerEvent.h"

#include <optional>

/**
    The OSC library's (juce::OSCReceiver's) rules for which datagrams it accepts and
    how it reads them, kept to the last quirk without the library: the program
    received with it before it read datagrams itself, and every datagram keeps the
    meaning it had then. Pure functions of their arguments, so any thread may call
    them (the UDP input's thread, a fuzzer); nothing is allocated.
*/
namespace TrackerParser::JuceOscReceiverRules
{
    /** A datagram as the library's receiver reads it: a datagram under four bytes is
        dropped unread (malformed), "/" is trimmed off the end of an address, argument
        types are int32, float32, string, blob and colour only; what it reads is
        then taken as OscWire::interpret takes it, a bundle by its first element.
        What gives no event is malformed when its first message is at one of the
        tracker's addresses, compared as the library's strings compare, and other
        otherwise. Nothing where the library raised its format error, so that the
        other formats may read the bytes.
    */
    std::optional<Datagram> read (const char* data, size_t size, const InputKey& key);
}
