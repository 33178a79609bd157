#pragma once

#include <juce_core/juce_core.h>

namespace TestSupport
{
    /** Asks for a receive buffer far larger than the 64 KiB JUCE gives every socket
        (the system may cap it; Linux at net.core.rmem_max, whose default still holds
        about 500 short OSC messages). A test process that a loaded machine starves
        for a while then still finds every datagram the engine sent it, where a full
        buffer would have made the kernel drop them. Returns the size granted, or 0. */
    int enlargeReceiveBuffer (juce::DatagramSocket& socket);
}
