#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/** A sender's address as the tracker port sees it: sixteen bytes, an IPv4 address
    held as IPv6 holds one (::ffff:a.b.c.d), so one comparison serves both.
*/
struct SenderAddress
{
    std::array<std::uint8_t, 16> bytes {};

    /** From an IPv4 address's four bytes in network order (a sockaddr_in's). */
    static SenderAddress fromIPv4 (const std::uint8_t* fourBytes) noexcept;

    /** From an IPv6 address's sixteen bytes (a sockaddr_in6's). */
    static SenderAddress fromIPv6 (const std::uint8_t* sixteenBytes) noexcept;

    bool operator== (const SenderAddress& other) const noexcept   { return bytes == other.bytes; }
};

/**
    Which senders the tracker port takes datagrams from: a list of addresses and
    networks, or any sender at all when the list is empty.

    A plain value of fixed size: copied without allocating and read by the input
    thread while the message thread keeps its own copy, so a datagram's check takes
    no lock. [any thread]
*/
class SenderFilter
{
public:
    /** More entries than a tracker port needs; a longer list is refused. */
    static constexpr int maxNetworks = 32;

    /** An address and how many of its leading bits must match (IPv4's counted from 96). */
    struct Network
    {
        SenderAddress address;
        int bits = 128;
    };

    /** A filter that takes every sender. */
    SenderFilter() = default;

    /** A filter that takes no sender until networks are added (a list whose names
        are not looked up yet). */
    static SenderFilter none() noexcept;

    /** False once the filter holds any network, or was made by none(). */
    bool takesAny() const noexcept   { return ! restricted; }

    /** Adds a network; false when maxNetworks are held already. */
    bool add (const Network& network) noexcept;

    /** True when the sender is one the filter takes. */
    bool takes (const SenderAddress& sender) const noexcept;

    int size() const noexcept   { return count; }

    bool operator== (const SenderFilter& other) const noexcept;
    bool operator!= (const SenderFilter& other) const noexcept   { return ! operator== (other); }

    /** Reads a comma-separated list of IPv4 and IPv6 addresses, networks in CIDR form
        ("192.168.1.0/24", "fd00::/8") and host names; blanks around an entry are
        ignored. An empty list takes any sender. */
    static struct SenderList parse (const juce::String& list);

    /** The first problem of a list in words, empty when it reads. */
    static juce::String problemIn (const juce::String& list);

    /** One numeric entry: an address alone (all its bits) or a network. */
    static bool readNetwork (const juce::String& entry, Network& network, juce::String& problem);

private:
    std::array<Network, maxNetworks> networks {};
    int count = 0;
    bool restricted = false;
};

/** A trackerFrom list read: the filter of its addresses and networks, the host names
    to look up (each one's addresses taken once found), and each entry that cannot be
    read, with its reason ("10.0.0.1/33: a prefix of 0 to 32 bits").
*/
struct SenderList
{
    SenderFilter filter;
    juce::StringArray names;
    juce::StringArray problems;
};
