#include "logic/input/SenderFilter.h"

#include <gtest/gtest.h>

namespace
{
SenderAddress ipv4 (std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    const std::uint8_t bytes[] { a, b, c, d };
    return SenderAddress::fromIPv4 (bytes);
}

SenderAddress ipv6 (std::initializer_list<std::uint16_t> groups)
{
    std::uint8_t bytes[16] {};
    size_t i = 0;

    for (const auto g : groups)
    {
        bytes[i++] = (std::uint8_t) (g >> 8);
        bytes[i++] = (std::uint8_t) (g & 0xff);
    }

    return SenderAddress::fromIPv6 (bytes);
}
}

TEST (SenderFilter, AListTakesTheSendersItNamesAndNoOthers)
{
    const auto loopback = ipv4 (127, 0, 0, 1);
    const auto phone = ipv4 (192, 168, 1, 37);
    const auto neighbour = ipv4 (192, 168, 2, 37);
    const auto v6Loopback = ipv6 ({ 0, 0, 0, 0, 0, 0, 0, 1 });
    const auto v6Lan = ipv6 ({ 0xfd00, 0x12, 0, 0, 0, 0, 0, 0x5 });
    const auto v6Mapped = ipv6 ({ 0, 0, 0, 0, 0, 0xffff, 0xc0a8, 0x0125 });   // ::ffff:192.168.1.37

    const struct
    {
        const char* list;
        SenderAddress sender;
        bool taken;
    } cases[] = {
        { "",                           phone,      true },
        { "  ",                         neighbour,  true },
        { "192.168.1.37",               phone,      true },
        { "192.168.1.37",               neighbour,  false },
        { "192.168.1.36",               phone,      false },
        { "192.168.1.0/24",             phone,      true },
        { "192.168.1.0/24",             neighbour,  false },
        { "192.168.0.0/16",             neighbour,  true },
        { "192.168.1.7/24",             phone,      true },    // the host's bits are not the network's
        { "192.168.1.32/28",            phone,      true },
        { "192.168.1.48/28",            phone,      false },
        { "192.168.1.36/31",            phone,      true },
        { "192.168.1.38/31",            phone,      false },
        { "0.0.0.0/0",                  neighbour,  true },
        { "0.0.0.0/0",                  v6Loopback, false },   // every IPv4 address, no IPv6 one
        { "10.0.0.1, 192.168.1.37",     phone,      true },
        { " 10.0.0.1 ,192.168.1.37 ,",  phone,      true },
        { "10.0.0.1, 127.0.0.1",        phone,      false },
        { "127.0.0.1",                  loopback,   true },
        { "::1",                        v6Loopback, true },
        { "::1",                        loopback,   false },
        { "[::1]",                      v6Loopback, true },
        { "fd00::/8",                   v6Lan,      true },
        { "fd00:12::/32",               v6Lan,      true },
        { "fd00:13::/32",               v6Lan,      false },
        { "fd00:12:0:0:0:0:0:5",        v6Lan,      true },
        { "fd00:12::5/128",             v6Lan,      true },
        { "fd00:12::6/127",             v6Lan,      false },
        { "FD00:12::5",                 v6Lan,      true },
        { "::ffff:192.168.1.37",        phone,      true },    // the mapped form is the IPv4 address
        { "192.168.1.0/24",             v6Mapped,   true },
        { "::ffff:192.168.1.0/120",     phone,      true },
        { "::/0",                       phone,      true },
        { "tracker.local",              phone,      false },   // a name takes nobody until it is found
        { "tracker.local, 192.168.1.37", phone,     true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.list);
        const auto parsed = SenderFilter::parse (c.list);
        EXPECT_TRUE (parsed.problems.isEmpty()) << parsed.problems.joinIntoString ("; ");
        EXPECT_EQ (parsed.filter.takes (c.sender), c.taken);
    }
}

TEST (SenderFilter, NamesAreKeptToLookUpAndEachBadEntryIsNamedWithItsReason)
{
    const auto named = SenderFilter::parse ("studio-mac.local, 10.0.0.5, phone, studio-mac.local, tracker.");
    EXPECT_EQ (named.names, (juce::StringArray { "studio-mac.local", "phone", "tracker." }));
    EXPECT_EQ (named.filter.size(), 1);
    EXPECT_FALSE (named.filter.takesAny());

    const struct
    {
        const char* list;
        const char* problem;
    } cases[] = {
        { "192.168.1.300",          "192.168.1.300: not an IPv4 address (four numbers 0 to 255)" },
        { "192.168.1",              "192.168.1: not an IPv4 address (four numbers 0 to 255)" },
        { "1.2.3.4.5",              "1.2.3.4.5: not an IPv4 address (four numbers 0 to 255)" },
        { "192.168.1.0/33",         "192.168.1.0/33: a prefix of 0 to 32 bits" },
        { "192.168.1.0/",           "192.168.1.0/: a prefix of 0 to 32 bits" },
        { "192.168.1.0/-1",         "192.168.1.0/-1: a prefix of 0 to 32 bits" },
        { "192.168.1.0/2x",         "192.168.1.0/2x: a prefix of 0 to 32 bits" },
        { "::1/129",                "::1/129: a prefix of 0 to 128 bits" },
        { "fd00::zz",               "fd00::zz: not an IPv6 address" },
        { "1::2::3",                "1::2::3: not an IPv6 address" },
        { "1:2:3:4:5:6:7",          "1:2:3:4:5:6:7: not an IPv6 address" },
        { "1:2:3:4:5:6:7:8:9",      "1:2:3:4:5:6:7:8:9: not an IPv6 address" },
        { "12345::1",               "12345::1: not an IPv6 address" },
        { "tracker.local/24",       "tracker.local/24: a network needs an address before the /" },
        { "studio_mac",             "studio_mac: not an address, a network or a host name" },
        { "-phone",                 "-phone: not an address, a network or a host name" },
        { "10.0.0.1; 10.0.0.2",     "10.0.0.1; 10.0.0.2: separate the entries with commas" },
        { "10.0.0.1 10.0.0.2",      "10.0.0.1 10.0.0.2: separate the entries with commas" },
        { "10.0.0.1, bad!, ::1",    "bad!: not an address, a network or a host name" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.list);
        const auto parsed = SenderFilter::parse (c.list);
        ASSERT_EQ (parsed.problems.size(), 1) << parsed.problems.joinIntoString ("; ");
        EXPECT_EQ (parsed.problems[0], c.problem);
        EXPECT_EQ (SenderFilter::problemIn (c.list), c.problem);

        // What cannot be read is never read as "any sender".
        EXPECT_FALSE (parsed.filter.takesAny());
    }

    // Past the table's size: said, never cut short without a word.
    juce::StringArray many;

    for (int i = 0; i <= SenderFilter::maxNetworks; ++i)
        many.add ("10.0.0." + juce::String (i));

    EXPECT_EQ (SenderFilter::problemIn (many.joinIntoString (",")), "10.0.0.32: more than 32 entries");
    many.remove (SenderFilter::maxNetworks);
    EXPECT_EQ (SenderFilter::problemIn (many.joinIntoString (",")), "");
    EXPECT_EQ (SenderFilter::parse (many.joinIntoString (",")).filter.size(), SenderFilter::maxNetworks);
}
