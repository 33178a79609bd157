#pragma once

#include <cstddef>
#include <vector>

/*  Finds the COM ports in a Windows MS-DOS device list, as QueryDosDeviceA
    returns it: names each ended by a zero byte, an empty name ending the list.
    Plain C++ so the Windows serial backend can use it without JUCE.
*/

/** The port numbers of the list, each once, in numeric order, at most maxCount of
    them (the lowest). A port is a name that is "COM" followed by its number in
    digits and nothing else, wherever it stands in the list; every other name is
    passed over. The port is opened as "COM" and its number, so a name that this
    spelling does not give back is passed over too: COM0, a leading zero (COM07
    would open COM7, another device) and a number past what an int holds.
    Reads at most size bytes; the end of the buffer counts as the end of the list.
    [any thread] */
std::vector<int> findComPortNumbers (const char* deviceList, std::size_t size, int maxCount);
