#include "engine/SerialPortNames.h"

#include <algorithm>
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
