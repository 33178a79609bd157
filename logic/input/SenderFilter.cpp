#include "logic/input/SenderFilter.h"

#include <algorithm>
#include <cstring>

namespace
{
    bool isDigits (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789");
    }

    // Four decimal numbers 0 to 255, each of one to three digits.
    bool readIPv4 (const juce::String& text, std::uint8_t* four)
    {
        juce::StringArray parts;
        parts.addTokens (text, ".", "");

        if (parts.size() != 4)
            return false;

        for (int i = 0; i < 4; ++i)
        {
            if (! isDigits (parts[i]) || parts[i].length() > 3 || parts[i].getIntValue() > 255)
                return false;

            four[i] = (std::uint8_t) parts[i].getIntValue();
        }

        return true;
    }

    // Groups of one to four hex digits, the last two of which may be a dotted IPv4
    // address; appended to groups. False on anything else.
    bool readGroups (const juce::String& text, bool mayEndInIPv4, std::vector<std::uint16_t>& groups)
    {
        if (text.isEmpty())
            return true;

        juce::StringArray parts;
        parts.addTokens (text, ":", "");

        for (int i = 0; i < parts.size(); ++i)
        {
            const auto& part = parts[i];

            if (i == parts.size() - 1 && mayEndInIPv4 && part.containsChar ('.'))
            {
                std::uint8_t four[4];

                if (! readIPv4 (part, four))
                    return false;

                groups.push_back ((std::uint16_t) ((four[0] << 8) | four[1]));
                groups.push_back ((std::uint16_t) ((four[2] << 8) | four[3]));
                continue;
            }

            if (part.isEmpty() || part.length() > 4 || ! part.containsOnly ("0123456789abcdefABCDEF"))
                return false;

            groups.push_back ((std::uint16_t) part.getHexValue32());
        }

        return true;
    }

    bool readIPv6 (juce::String text, std::uint8_t* sixteen)
    {
        if (text.startsWithChar ('[') && text.endsWithChar (']'))
            text = text.substring (1, text.length() - 1);

        const auto gap = text.indexOf ("::");

        if (gap >= 0 && text.indexOf (gap + 1, "::") >= 0)
            return false;

        std::vector<std::uint16_t> head, tail;

        if (gap < 0)
        {
            if (! readGroups (text, true, head) || head.size() != 8)
                return false;
        }
        else
        {
            if (! readGroups (text.substring (0, gap), false, head)
                || ! readGroups (text.substring (gap + 2), true, tail)
                || head.size() + tail.size() > 7)
                return false;

            head.resize (8 - tail.size(), 0);
            head.insert (head.end(), tail.begin(), tail.end());
        }

        for (size_t i = 0; i < 8; ++i)
        {
            sixteen[2 * i] = (std::uint8_t) (head[i] >> 8);
            sixteen[2 * i + 1] = (std::uint8_t) (head[i] & 0xff);
        }

        return true;
    }

    // Letters, digits and hyphens in dot-separated labels of 1 to 63, one letter at
    // least: "1.2.3" is a mistyped address, not a name.
    bool isHostName (const juce::String& text)
    {
        auto name = text.endsWithChar ('.') ? text.dropLastCharacters (1) : text;

        if (name.isEmpty() || name.length() > 253
            || ! name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.")
            || ! name.containsAnyOf ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"))
            return false;

        juce::StringArray labels;
        labels.addTokens (name, ".", "");

        for (const auto& label : labels)
            if (label.isEmpty() || label.length() > 63 || label.startsWithChar ('-') || label.endsWithChar ('-'))
                return false;

        return true;
    }

    bool prefixMatches (const SenderAddress& a, const SenderAddress& b, int bits) noexcept
    {
        const auto whole = (size_t) (bits / 8);

        if (std::memcmp (a.bytes.data(), b.bytes.data(), whole) != 0)
            return false;

        const auto rest = bits % 8;

        if (rest == 0)
            return true;

        const auto mask = (std::uint8_t) (0xff << (8 - rest));
        return (a.bytes[whole] & mask) == (b.bytes[whole] & mask);
    }
}

//==============================================================================
SenderAddress SenderAddress::fromIPv4 (const std::uint8_t* four) noexcept
{
    SenderAddress a;
    a.bytes[10] = a.bytes[11] = 0xff;
    std::memcpy (a.bytes.data() + 12, four, 4);
    return a;
}

SenderAddress SenderAddress::fromIPv6 (const std::uint8_t* sixteen) noexcept
{
    SenderAddress a;
    std::memcpy (a.bytes.data(), sixteen, 16);
    return a;
}

//==============================================================================
SenderFilter SenderFilter::none() noexcept
{
    SenderFilter filter;
    filter.restricted = true;
    return filter;
}

bool SenderFilter::add (const Network& network) noexcept
{
    if (count >= maxNetworks)
        return false;

    networks[(size_t) count++] = network;
    restricted = true;
    return true;
}

bool SenderFilter::takes (const SenderAddress& sender) const noexcept
{
    if (! restricted)
        return true;

    for (int i = 0; i < count; ++i)
        if (prefixMatches (sender, networks[(size_t) i].address, networks[(size_t) i].bits))
            return true;

    return false;
}

bool SenderFilter::operator== (const SenderFilter& other) const noexcept
{
    if (restricted != other.restricted || count != other.count)
        return false;

    for (int i = 0; i < count; ++i)
        if (! (networks[(size_t) i].address == other.networks[(size_t) i].address)
            || networks[(size_t) i].bits != other.networks[(size_t) i].bits)
            return false;

    return true;
}

//==============================================================================
bool SenderFilter::readNetwork (const juce::String& entry, Network& network, juce::String& problem)
{
    const auto slash = entry.indexOfChar ('/');
    const auto address = slash >= 0 ? entry.substring (0, slash).trim() : entry;
    const auto prefix = slash >= 0 ? entry.substring (slash + 1).trim() : juce::String();

    std::uint8_t bytes[16] {};
    int most = 0;

    if (readIPv4 (address, bytes))
    {
        network.address = SenderAddress::fromIPv4 (bytes);
        most = 32;
    }
    else if (address.containsChar (':'))
    {
        if (! readIPv6 (address, bytes))
        {
            problem = "not an IPv6 address";
            return false;
        }

        network.address = SenderAddress::fromIPv6 (bytes);
        most = 128;
    }
    else if (address.isNotEmpty() && address.containsOnly ("0123456789."))
    {
        problem = "not an IPv4 address (four numbers 0 to 255)";
        return false;
    }
    else if (address.containsAnyOf ("; \t"))
    {
        problem = "separate the entries with commas";
        return false;
    }
    else
    {
        problem = slash >= 0 && isHostName (address) ? "a network needs an address before the /"
                                                     : "not an address, a network or a host name";
        return false;
    }

    auto bits = most;

    if (slash >= 0)
    {
        if (! isDigits (prefix) || prefix.length() > 3 || prefix.getIntValue() > most)
        {
            problem = "a prefix of 0 to " + juce::String (most) + " bits";
            return false;
        }

        bits = prefix.getIntValue();
    }

    // An IPv4 network's bits count after the 96 that mark an IPv4 address.
    network.bits = bits + (128 - most);

    // The host's bits of "192.168.1.7/24" are not the network's: cleared.
    for (int bit = network.bits; bit < 128; ++bit)
        network.address.bytes[(size_t) (bit / 8)] &= (std::uint8_t) ~(0x80 >> (bit % 8));

    return true;
}

SenderList SenderFilter::parse (const juce::String& list)
{
    SenderList parsed;
    juce::StringArray entries;
    entries.addTokens (list, ",", "");

    int taken = 0;

    for (auto entry : entries)
    {
        entry = entry.trim();

        if (entry.isEmpty())
            continue;

        if (++taken > maxNetworks)
        {
            parsed.problems.add (entry + ": more than " + juce::String (maxNetworks) + " entries");
            break;
        }

        Network network;
        juce::String problem;

        if (readNetwork (entry, network, problem))
            parsed.filter.add (network);
        else if (! entry.containsChar ('/') && isHostName (entry))
            parsed.names.addIfNotAlreadyThere (entry);
        else
            parsed.problems.add (entry + ": " + problem);
    }

    // Names alone take nobody until they are found; a list of bad entries alone
    // takes nobody either, never every sender.
    if ((! parsed.names.isEmpty() || ! parsed.problems.isEmpty()) && parsed.filter.takesAny())
        parsed.filter = none();

    return parsed;
}

juce::String SenderFilter::problemIn (const juce::String& list)
{
    return parse (list).problems[0];
}
