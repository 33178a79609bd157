#include "logic/serial/SerialPortNames.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace
{
    bool hasPrefixAndMore (const std::string& name, const char* prefix)
    {
        const std::string p (prefix);
        return name.size() > p.size() && name.compare (0, p.size(), p) == 0;
    }

    bool isDigit (char c)
    {
        return c >= '0' && c <= '9';
    }

    // -1, 0 or 1 for the digit runs a[ai..) and b[bi..), compared by value;
    // advances both indices past their runs.
    int compareDigitRuns (const std::string& a, std::size_t& ai, const std::string& b, std::size_t& bi)
    {
        while (ai < a.size() && a[ai] == '0' && ai + 1 < a.size() && isDigit (a[ai + 1]))
            ++ai;

        while (bi < b.size() && b[bi] == '0' && bi + 1 < b.size() && isDigit (b[bi + 1]))
            ++bi;

        std::size_t aEnd = ai, bEnd = bi;

        while (aEnd < a.size() && isDigit (a[aEnd]))
            ++aEnd;

        while (bEnd < b.size() && isDigit (b[bEnd]))
            ++bEnd;

        int result = 0;

        if (aEnd - ai != bEnd - bi)
            result = (aEnd - ai) < (bEnd - bi) ? -1 : 1;
        else
            result = a.compare (ai, aEnd - ai, b, bi, bEnd - bi);

        ai = aEnd;
        bi = bEnd;
        return result < 0 ? -1 : (result > 0 ? 1 : 0);
    }
}

bool isSerialPortName (const std::string& name)
{
    for (auto* prefix : { "ttyUSB", "ttyACM", "ttyAMA", "rfcomm", "ttyS", "cu." })
        if (hasPrefixAndMore (name, prefix))
            return true;

    return false;
}

bool isLegacyUartName (const std::string& name)
{
    return hasPrefixAndMore (name, "ttyS");
}

bool naturalLess (const std::string& a, const std::string& b)
{
    std::size_t ai = 0, bi = 0;

    while (ai < a.size() && bi < b.size())
    {
        if (isDigit (a[ai]) && isDigit (b[bi]))
        {
            if (const int order = compareDigitRuns (a, ai, b, bi))
                return order < 0;

            continue;
        }

        if (a[ai] != b[bi])
            return static_cast<unsigned char> (a[ai]) < static_cast<unsigned char> (b[bi]);

        ++ai;
        ++bi;
    }

    if ((ai < a.size()) != (bi < b.size()))
        return bi < b.size();

    return a < b;
}

std::vector<std::string> selectSerialPortNames (std::vector<std::string> entries,
                                                const std::function<bool (const std::string&)>& hasRealDevice)
{
    entries.erase (std::remove_if (entries.begin(), entries.end(), [&] (const std::string& name)
                                   {
                                       if (! isSerialPortName (name))
                                           return true;

                                       return isLegacyUartName (name) && ! (hasRealDevice && hasRealDevice (name));
                                   }),
                   entries.end());

    std::sort (entries.begin(), entries.end(), naturalLess);
    return entries;
}

namespace
{
    // Strips a trailing "-if00" or "-port0" (digits, or hex digits for interfaces).
    bool stripNumberedSuffix (std::string& text, const char* marker)
    {
        const auto at = text.rfind (marker);

        if (at == std::string::npos || at + std::string (marker).size() == text.size())
            return false;

        for (auto i = at + std::string (marker).size(); i < text.size(); ++i)
            if (! std::isxdigit (static_cast<unsigned char> (text[i])))
                return false;

        text.erase (at);
        return true;
    }

    // A serial number: digits among capitals only ("A50285BI", "0001"), a long run
    // of hex digits, or a MAC-like string.
    bool looksLikeSerialNumber (const std::string& word)
    {
        if (word.find (':') != std::string::npos)
            return true;

        bool hasDigit = false, hasLower = false, allHex = true;

        for (const char c : word)
        {
            const auto u = static_cast<unsigned char> (c);
            hasDigit = hasDigit || std::isdigit (u);
            hasLower = hasLower || std::islower (u);
            allHex = allHex && std::isxdigit (u);

            if (! std::isalnum (u))
                return false;
        }

        return (word.size() >= 4 && hasDigit && ! hasLower) || (word.size() >= 12 && allHex);
    }

    std::string kernelNameOf (const std::string& path)
    {
        return path.substr (path.find_last_of ('/') + 1);
    }

    std::string inFolder (const std::string& folder, const std::string& name)
    {
        return folder == "/" ? "/" + name : folder + "/" + name;
    }
}

std::string byIdDeviceName (const std::string& linkName)
{
    std::string text = linkName;

    for (auto* bus : { "usb-", "pci-", "platform-" })
        if (hasPrefixAndMore (text, bus))
            text.erase (0, std::string (bus).size());

    while (stripNumberedSuffix (text, "-port") || stripNumberedSuffix (text, "-if"))
    {
    }

    std::vector<std::string> words;
    std::size_t start = 0;

    while (start <= text.size())
    {
        const auto end = std::min (text.find ('_', start), text.size());

        if (end > start)
            words.push_back (text.substr (start, end - start));

        start = end + 1;
    }

    if (words.size() > 1 && looksLikeSerialNumber (words.back()))
        words.pop_back();

    // "Arduino LLC Arduino Leonardo": the model names its maker again.
    for (std::size_t i = 1; i < words.size(); ++i)
    {
        if (words[i] == words[0])
        {
            words.erase (words.begin(), words.begin() + (std::ptrdiff_t) i);
            break;
        }
    }

    // Short enough to stand beside the kernel name in the port box.
    constexpr std::size_t longest = 24;
    std::string name;

    for (const auto& word : words)
    {
        if (! name.empty() && name.size() + 1 + word.size() > longest)
            break;

        name += (name.empty() ? "" : " ") + word;
    }

    return name;
}

std::vector<ListedSerialPort> listSerialPorts (const std::string& folder,
                                               const std::vector<std::string>& kernelNames,
                                               std::vector<std::pair<std::string, std::string>> byIdLinks)
{
    std::sort (byIdLinks.begin(), byIdLinks.end(), [] (const auto& a, const auto& b) { return naturalLess (a.first, b.first); });

    const auto byIdFolder = inFolder (folder, "serial/by-id");
    std::vector<ListedSerialPort> ports;
    std::vector<bool> linkUsed (byIdLinks.size(), false);

    const auto labelFor = [] (const std::string& link, const std::string& kernel)
    {
        const auto device = byIdDeviceName (link);
        return (device.empty() ? link : device) + " (" + kernel + ")";
    };

    for (const auto& kernel : kernelNames)
    {
        ListedSerialPort port { inFolder (folder, kernel), inFolder (folder, kernel), inFolder (folder, kernel) };

        for (std::size_t i = 0; i < byIdLinks.size(); ++i)
        {
            if (byIdLinks[i].second != kernel)
                continue;

            if (! linkUsed[i] && port.name == port.kernelPath)
            {
                port.name = byIdFolder + "/" + byIdLinks[i].first;
                port.label = labelFor (byIdLinks[i].first, kernel);
            }

            linkUsed[i] = true;   // a second link to the same device adds no port
        }

        ports.push_back (std::move (port));
    }

    for (std::size_t i = 0; i < byIdLinks.size(); ++i)
    {
        if (linkUsed[i])
            continue;

        const auto& [link, kernel] = byIdLinks[i];
        const bool deviceListed = std::any_of (ports.begin(), ports.end(), [&] (const ListedSerialPort& p)
                                               { return kernelNameOf (p.kernelPath) == kernel; });

        if (! deviceListed)
            ports.push_back ({ byIdFolder + "/" + link, inFolder (folder, kernel), labelFor (link, kernel) });
    }

    return ports;
}
