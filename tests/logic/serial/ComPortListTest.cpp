#include "logic/serial/ComPortList.h"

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

TEST (ComPortList, ListsEveryComNameOnceInNumericOrder)
{
    const std::vector<ListCase> cases {
        { "two ports among other devices", { "AUX", "COM3", "LPT1", "Global", "COM7", "NUL" }, { 3, 7 } },
        { "no COM name", { "AUX", "LPT1", "PhysicalDrive0" }, {} },
        { "numeric order, not list order", { "COM10", "COM2", "COM1" }, { 1, 2, 10 } },
        { "three digits anywhere in the list", { "COM1", "COM100", "COM2" }, { 1, 2, 100 } },
        { "COM150 before COM7", { "COM150", "AUX", "COM7" }, { 7, 150 } },
        { "COM300 is COM300, never COM44", { "COM300", "COM44" }, { 44, 300 } },
        { "COM256 is not COM0", { "COM256", "COM5" }, { 5, 256 } },
        { "four digits and more", { "COM1234", "COM9", "COM65535" }, { 9, 1234, 65535 } },
        { "the largest number an int holds", { "COM2147483647" }, { 2147483647 } },
        { "a name listed twice counts once", { "COM3", "Global", "COM3", "COM4" }, { 3, 4 } },
        { "empty list", {}, {} },
    };

    for (const auto& c : cases)
    {
        const auto list = deviceList (c.names);
        EXPECT_EQ (findComPortNumbers (list.data(), list.size(), 64), c.expected) << c.what;
    }
}

TEST (ComPortList, NamesThatDoNotSpellAPortArePassedOverAndHideNothing)
{
    // Each of these is ignored; the ports around it are all still listed.
    const char* const notPorts[] = {
        "COM",                      // no number
        "COM0",                     // no port 0
        "COM07",                    // would open COM7, another device
        "COM00",
        "XCOM4",                    // COM inside a longer name
        "CCOM4",
        "COM4X",                    // trailing text
        "COM12 ",
        "COM-1",
        "COM+2",
        "com4",                     // lower case is not matched
        "Com5",
        "COM2147483648",            // past an int: skipped, never wrapped
        "COM4294967297",
        "COM99999999999999999999",
    };

    for (const auto* name : notPorts)
    {
        const auto list = deviceList ({ "COM1", name, "COM2" });
        EXPECT_EQ (findComPortNumbers (list.data(), list.size(), 64), (std::vector<int> { 1, 2 })) << name;

        const auto alone = deviceList ({ name });
        EXPECT_TRUE (findComPortNumbers (alone.data(), alone.size(), 64).empty()) << name;
    }
}

TEST (ComPortList, KeepsTheSixtyFourLowestPorts)
{
    std::vector<std::string> names;
    std::vector<int> expected;

    // Listed highest first, so the first 64 in list order would be the wrong ones.
    for (int n = 80; n >= 1; --n)
        names.push_back ("COM" + std::to_string (n * 3));

    for (int n = 1; n <= 64; ++n)
        expected.push_back (n * 3);

    const auto list = deviceList (names);
    EXPECT_EQ (findComPortNumbers (list.data(), list.size(), 64), expected);
    EXPECT_EQ (findComPortNumbers (list.data(), list.size(), 2), (std::vector<int> { 3, 6 }));
    EXPECT_TRUE (findComPortNumbers (list.data(), list.size(), 0).empty());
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

    // The empty name ends the list: what follows it is not a device name.
    const std::string afterTheEnd ("COM3\0\0COM4\0\0", 12);
    EXPECT_EQ (findComPortNumbers (afterTheEnd.data(), afterTheEnd.size(), 64), std::vector<int> { 3 });
}
