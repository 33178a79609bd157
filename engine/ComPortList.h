#pragma once

#include <cstddef>
#include <vector>

/*  Finds the COM ports in a Windows MS-DOS device list, as QueryDosDeviceA
    returns it: names each ended by a zero byte, an empty name ending the list.
    Plain C++ so the Windows serial backend can use it without JUCE.
*/

/** The port numbers of the list in list order, as the port table takes them:
    one number per "COM" name followed by up to two digits (or by three, for the
    list's last name); the scan stops at a number of 0 or less (COM0, a plain
    "COM", a three-digit number that wraps below 1) and after maxCount numbers.
    Reads at most size bytes; the end of the buffer counts as the end of the list.
    [any thread] */
std::vector<int> findComPortNumbers (const char* deviceList, std::size_t size, int maxCount);
