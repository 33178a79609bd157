#include "engine/ComPortList.h"

#include <cstdint>

namespace
{
    /*  Matches the pattern "COM???" (three literal characters, then three
        positions that each take one decimal digit) against the names of the
        list, one call per match. The number is built as a signed 8-bit value,
        wrapping, which is what keeps very large numbers out of the table.
    */
    class ComPatternScanner
    {
    public:
        ComPatternScanner (const char* list, std::size_t listSize)
            : data (list), size (listSize)
        {
        }

        /** The next match's number; the scan resumes after the matched name.
            At the end of the list: 0, or the number built from the last name. */
        int next()
        {
            if (atEnd (pos))
                return 0;

            int patternPos = 0;
            std::int8_t number = 0;

            for (;;)
            {
                const char c = atEnd (pos) ? '\0' : data[pos];

                if (c == '\0')
                {
                    ++pos;

                    if (patternPos >= 3 && patternPos < 6)
                        return number;

                    // The name ended anywhere but at a digit position.
                    if (atEnd (pos))
                        return number;

                    patternPos = 0;
                    number = 0;
                    continue;
                }

                ++pos;

                if (patternPos < 3 ? c == "COM"[patternPos]
                                   : (patternPos < 6 && c >= '0' && c <= '9'))
                {
                    if (patternPos >= 3)
                        number = static_cast<std::int8_t> (static_cast<std::uint8_t> (number * 10 + (c - '0')));

                    ++patternPos;
                }
                else
                {
                    // Start again from the character after the mismatch.
                    patternPos = 0;
                    number = 0;
                }
            }
        }

    private:
        // The buffer's end, or an empty name (a zero byte where a name starts),
        // ends the list.
        bool atEnd (std::size_t index) const
        {
            return index >= size || (data[index] == '\0' && (index == 0 || data[index - 1] == '\0'));
        }

        const char* data;
        std::size_t size;
        std::size_t pos = 0;
    };
}

std::vector<int> findComPortNumbers (const char* deviceList, std::size_t size, int maxCount)
{
    std::vector<int> numbers;

    if (deviceList == nullptr)
        return numbers;

    ComPatternScanner scanner (deviceList, size);

    while (static_cast<int> (numbers.size()) < maxCount)
    {
        const int number = scanner.next();

        if (number <= 0)
            break;

        numbers.push_back (number);
    }

    return numbers;
}
