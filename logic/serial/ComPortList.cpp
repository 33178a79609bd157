#include "logic/serial/ComPortList.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

namespace
{
    // The number a whole name gives as a COM port, or 0 when it names none.
    int comPortNumber (std::string_view name)
    {
        constexpr std::string_view prefix ("COM");

        if (name.size() <= prefix.size() || name.substr (0, prefix.size()) != prefix)
            return 0;

        const auto digits = name.substr (prefix.size());

        if (digits.front() == '0')
            return 0;

        int number = 0;

        for (const char c : digits)
        {
            if (c < '0' || c > '9')
                return 0;

            const int digit = c - '0';

            if (number > (INT_MAX - digit) / 10)
                return 0;   // too large to name, never wrapped into another port

            number = number * 10 + digit;
        }

        return number;
    }
}

std::vector<int> findComPortNumbers (const char* deviceList, std::size_t size, int maxCount)
{
    std::vector<int> numbers;

    if (deviceList == nullptr)
        return numbers;

    for (std::size_t pos = 0; pos < size && deviceList[pos] != '\0';)
    {
        const auto* start = deviceList + pos;
        const auto* end = static_cast<const char*> (std::memchr (start, '\0', size - pos));
        const auto length = end != nullptr ? static_cast<std::size_t> (end - start) : size - pos;

        if (const int number = comPortNumber ({ start, length }))
            numbers.push_back (number);

        pos += length + 1;
    }

    std::sort (numbers.begin(), numbers.end());
    numbers.erase (std::unique (numbers.begin(), numbers.end()), numbers.end());

    if (static_cast<int> (numbers.size()) > std::max (maxCount, 0))
        numbers.resize (static_cast<std::size_t> (std::max (maxCount, 0)));

    return numbers;
}
