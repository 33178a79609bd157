#pragma once

#include "logic/input/TrackerEvent.h"

/**
    One datagram on the tracker port, handed to the parser of its format. Pure
    functions of their arguments, so any thread may call them (the UDP input's
    thread, a fuzzer); nothing is allocated.
*/
namespace TrackerParser
{
    /** A datagram the OSC library could not parse, read by the first format's parser
        that claims it: OSC the library does not know (a message, or a bundle whose
        first element is a message, with float64 or other OSC 1.1 arguments, see
        OscWire::parse), then opentrack's datagram of exactly 48 bytes that does not
        open as OSC does (see Opentrack::parse). Nothing for the rest.
    */
    Event readUnparsedDatagram (const char* data, size_t size, const InputKey& key);

    /** One datagram from UDP 8888, whatever it holds, read without allocating:
        - OSC as the OSC library reads it (see JuceOscReceiverRules::read);
        - anything the library rejects as readUnparsedDatagram reads it.
        So every datagram means what it meant before, except those that made the
        library fail outright (a stray byte 0xAF in an address), which now read as
        anything else the library does not accept, and 48 bytes that begin as OSC,
        which are never opentrack's. Whatever gives no event is malformed or other
        (see Datagram).
    */
    Datagram readDatagram (const char* data, size_t size, const InputKey& key);
}
