#include "engine/ComPortList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // A device list as QueryDosDeviceA writes it: each name ended by a zero
    // byte, an empty name ending the list.
    std::string deviceList (const std::vector<std::string>& names)
    {
        std::string list;

        for (const auto& name : names)
            list += name + '\0';

        return list + '\0';
    }

    struct ListCase
    {
        const char* what;
        std::vector<std::string> names;
        std::vector<int> expected;
    };
}

TEST (ComPortList, FindsPortNumbersInListOrder)
{
    const std::vector<ListCase> cases {
        { "two ports among other devices", { "AUX", "COM3", "LPT1", "Global", "COM7", "NUL" }, { 3, 7 } },
        { "no COM name", { "AUX", "LPT1", "PhysicalDrive0" }, {} },
        { "COM0 first ends the scan", { "COM0", "COM5" }, {} },
        { "a plain COM ends the scan", { "COM1", "COM", "COM2" }, { 1 } },
        { "COM inside a longer name", { "XCOM4" }, { 4 } },
        { "lower case is not matched", { "com4", "Com5", "COM6" }, { 6 } },
        { "COM100 in the middle is skipped", { "COM1", "COM100", "COM2" }, { 1, 2 } },
        { "COM100 as the last name is taken", { "COM1", "COM100" }, { 1, 100 } },
        { "a last number that wraps below 1 ends the scan", { "COM1", "COM200" }, { 1 } },
        { "a fourth digit never matches", { "COM1234", "COM9" }, { 9 } },
        { "trailing text never matches", { "COM12X", "COM99" }, { 99 } },
        { "a mismatching C is not retried", { "CCOM4", "COM8" }, { 8 } },
        { "two digits", { "COM10", "COM42" }, { 10, 42 } },
        { "empty list", {}, {} },
    };

    for (const auto& c : cases)
    {
        const auto list = deviceList (c.names);
        EXPECT_EQ (findComPortNumbers (list.data(), list.size(), 64), c.expected) << c.what;
    }
}

TEST (ComPortList, KeepsOnlyTheFirstSixtyFourPorts)
{
    std::vector<std::string> names;
    std::vector<int> expected;

    for (int n = 1; n <= 80; ++n)
    {
        names.push_back ("COM" + std::to_string (n % 99 + 1));

        if (n <= 64)
            expected.push_back (n % 99 + 1);
    }

    const auto list = deviceList (names);
    EXPECT_EQ (findComPortNumbers (list.data(), list.size(), 64), expected);
}

TEST (ComPortList, StaysInsideTheBuffer)
{
    // A list without its terminating empty name, or cut short: the buffer's
    // end counts as the list's end.
    const std::string unterminated ("AUX\0COM3", 8);
    EXPECT_EQ (findComPortNumbers (unterminated.data(), unterminated.size(), 64), std::vector<int> { 3 });

    const std::string full = deviceList ({ "COM3", "COM4" });
    EXPECT_EQ (findComPortNumbers (full.data(), 4, 64), std::vector<int> { 3 });
    EXPECT_TRUE (findComPortNumbers (full.data(), 0, 64).empty());
    EXPECT_TRUE (findComPortNumbers (nullptr, 100, 64).empty());
}
