#pragma once

#include "logic/input/TrackerEvent.h"

class TrackerForms;

/**
    One datagram on the tracker port, handed to the reader of its format. A pure
    function of its arguments, so any thread may call it (the UDP input's thread, a
    fuzzer); nothing is allocated.
*/
namespace TrackerParser
{
    /** One datagram from UDP 8888, whatever it holds, read without allocating:
        - well-formed OSC as Osc::read reads it, with the tracker apps' forms (which
          may be null: the built-in addresses alone);
        - then the first other format that claims the bytes: opentrack's datagram of
          exactly 48 bytes that does not open as OSC does (see Opentrack::parse);
        - what gives no event is judged by the address it begins with (Osc::unread).
        A datagram under four bytes is shorter than any OSC packet: malformed. An
        empty one holds nothing to judge. Whatever gives no event is malformed or
        other (see Datagram).
    */
    Datagram readDatagram (const char* data, size_t size, const InputKey& key, const TrackerForms* forms = nullptr);
}
