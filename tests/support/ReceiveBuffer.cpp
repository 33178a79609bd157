#include "support/ReceiveBuffer.h"

#if JUCE_WINDOWS
 #include <winsock2.h>
#else
 #include <sys/socket.h>
#endif

namespace TestSupport
{
    int enlargeReceiveBuffer (juce::DatagramSocket& socket)
    {
       #if JUCE_WINDOWS
        using NativeSocket = SOCKET;
        using OptionLength = int;
       #else
        using NativeSocket = int;
        using OptionLength = socklen_t;
       #endif

        const auto handle = (NativeSocket) socket.getRawSocketHandle();
        int size = 4 * 1024 * 1024;

        if (socket.getRawSocketHandle() < 0
            || ::setsockopt (handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*> (&size), sizeof (size)) != 0)
            return 0;

        OptionLength length = sizeof (size);

        if (::getsockopt (handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*> (&size), &length) != 0)
            return 0;

        return size;
    }
}
