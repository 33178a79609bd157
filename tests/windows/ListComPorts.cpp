#include "engine/serial/SerialPort.h"

#include <cstdio>

// Prints the COM ports in table order, one name a line: the list the program's
// port box shows, so a test can pick a port's position in it.
int main()
{
    const int count = serial::enumeratePorts();

    for (int i = 0; i < count; ++i)
        std::printf ("%s\n", serial::getPortName (i));

    return 0;
}
