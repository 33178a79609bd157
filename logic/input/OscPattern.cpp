#include "logic/input/OscPattern.h"

#include <algorithm>

namespace OscPattern
{
namespace
{
    // Where the character class opening at p ends (its "]"), or nothing when it is
    // not closed within the part.
    const char* classEnd (const char* p, const char* end) noexcept
    {
        for (auto* q = p + 1; q < end && *q != '/'; ++q)
            if (*q == ']' && q > p + 1 && ! (q == p + 2 && p[1] == '!'))
                return q;

        return nullptr;
    }

    bool inClass (const char* first, const char* last, char c) noexcept
    {
        bool negated = false;

        if (first < last && *first == '!')
        {
            negated = true;
            ++first;
        }

        bool found = false;

        for (auto* q = first; q < last; ++q)
        {
            // A minus between two characters is a range; at the end it is itself.
            if (q + 2 < last && q[1] == '-')
            {
                if ((unsigned char) c >= (unsigned char) q[0] && (unsigned char) c <= (unsigned char) q[2])
                    found = true;

                q += 2;
            }
            else if (*q == c)
            {
                found = true;
            }
        }

        return found != negated;
    }

    // Matches the pattern element at p (a character, "?" or a class) against c; on a
    // match, next is where the pattern goes on.
    bool matchOne (const char* p, const char* end, char c, const char*& next) noexcept
    {
        if (*p == '?')
        {
            next = p + 1;
            return true;
        }

        if (*p == '[')
        {
            if (const auto* close = classEnd (p, end))
            {
                next = close + 1;
                return inClass (p + 1, close, c);
            }
        }

        next = p + 1;
        return *p == c;
    }

    // One part of each, without slashes. A star goes back at most to the last star:
    // as many steps as the part's length times the pattern's, never exponential.
    bool matchPart (const char* p, const char* pEnd, const char* a, const char* aEnd) noexcept
    {
        const char* starPattern = nullptr;
        const char* starAddress = nullptr;

        while (a < aEnd)
        {
            if (p < pEnd && *p == '*')
            {
                starPattern = ++p;
                starAddress = a;
                continue;
            }

            const char* next = nullptr;

            if (p < pEnd && matchOne (p, pEnd, *a, next))
            {
                p = next;
                ++a;
                continue;
            }

            if (starPattern == nullptr)
                return false;

            p = starPattern;
            a = ++starAddress;
        }

        while (p < pEnd && *p == '*')
            ++p;

        return p == pEnd;
    }

    // The end of the part starting at p: the next "/" outside a class, or end.
    const char* partEnd (const char* p, const char* end, bool isPattern) noexcept
    {
        while (p < end && *p != '/')
        {
            if (isPattern && *p == '[')
                if (const auto* close = classEnd (p, end))
                {
                    p = close + 1;
                    continue;
                }

            ++p;
        }

        return p;
    }

    bool isAddressCharacter (char c)
    {
        return c > ' ' && c < 0x7f && c != '#';
    }
} // namespace

std::string problemIn (std::string_view pattern)
{
    if (pattern.empty() || pattern[0] != '/')
        return "does not begin with \"/\"";

    if (pattern.size() > maxLength)
        return "is longer than " + std::to_string (maxLength) + " characters";

    size_t alternatives = 1;

    for (size_t i = 0; i < pattern.size(); ++i)
    {
        const auto c = pattern[i];

        if (! isAddressCharacter (c))
            return "holds a character an OSC address cannot (a space, \"#\", or one outside printable ASCII)";

        if (c == '/' && i + 1 < pattern.size() && pattern[i + 1] == '/')
            return "has an empty part (\"//\")";

        if (c == ']')
            return "has a \"]\" without its \"[\"";

        if (c == '}' || c == ',')
            return std::string ("has a \"") + c + "\" outside braces";

        if (c == '[')
        {
            const auto close = pattern.find (']', i + 1);
            const auto slash = pattern.find ('/', i + 1);

            if (close == std::string_view::npos || (slash != std::string_view::npos && slash < close))
                return "has a \"[\" not closed by \"]\" within its part";

            if (close == i + 1 || (close == i + 2 && pattern[i + 1] == '!'))
                return "has an empty \"[]\"";

            for (auto k = i + 1; k < close; ++k)
                if (pattern[k] == '[' || pattern[k] == '{' || pattern[k] == '}')
                    return "has \"[\", \"{\" or \"}\" inside \"[...]\"";

            i = close;
        }
        else if (c == '{')
        {
            size_t words = 1;
            auto k = i + 1;

            for (; k < pattern.size() && pattern[k] != '}'; ++k)
            {
                if (pattern[k] == '/' || pattern[k] == '{' || pattern[k] == '[' || pattern[k] == ']')
                    return "has a \"/\", \"[\", \"]\" or nested \"{\" inside \"{...}\"";

                if (pattern[k] == ',')
                    ++words;
            }

            if (k == pattern.size())
                return "has a \"{\" not closed by \"}\"";

            alternatives *= words;

            if (alternatives > maxAlternatives)
                return "stands for more than " + std::to_string (maxAlternatives) + " addresses";

            i = k;
        }
    }

    return {};
}

std::optional<std::vector<std::string>> expand (std::string_view pattern)
{
    if (! problemIn (pattern).empty())
        return std::nullopt;

    std::vector<std::string> spelled { std::string() };

    for (size_t i = 0; i < pattern.size(); ++i)
    {
        if (pattern[i] != '{')
        {
            for (auto& s : spelled)
                s += pattern[i];

            continue;
        }

        const auto close = pattern.find ('}', i);
        std::vector<std::string> words;

        for (auto start = i + 1;;)
        {
            const auto comma = std::min (pattern.find (',', start), close);
            words.emplace_back (pattern.substr (start, comma - start));

            if (comma == close)
                break;

            start = comma + 1;
        }

        std::vector<std::string> longer;

        for (const auto& s : spelled)
            for (const auto& w : words)
                longer.push_back (s + w);

        spelled = std::move (longer);
        i = close;
    }

    return spelled;
}

bool matchesPlain (std::string_view pattern, std::string_view address) noexcept
{
    const auto* p = pattern.data();
    const auto* pEnd = p + pattern.size();
    const auto* a = address.data();
    const auto* aEnd = a + address.size();

    // Both begin with the slash before their first part, then part by part.
    if (p == pEnd || a == aEnd || *p != '/' || *a != '/')
        return false;

    for (;;)
    {
        ++p;
        ++a;
        const auto* pPart = partEnd (p, pEnd, true);
        const auto* aPart = partEnd (a, aEnd, false);

        if (! matchPart (p, pPart, a, aPart))
            return false;

        p = pPart;
        a = aPart;

        if (p == pEnd || a == aEnd)
            return p == pEnd && a == aEnd;
    }
}

bool matches (std::string_view pattern, std::string_view address)
{
    if (const auto plain = expand (pattern))
        for (const auto& p : *plain)
            if (matchesPlain (p, address))
                return true;

    return false;
}
} // namespace OscPattern
