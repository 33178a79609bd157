#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/**
    OSC 1.0 address patterns, as a tracker app's entry names the addresses it sends
    to ("/ZIGSIM/" + "*" + "/quaternion" for any device id): matched part by part (between slashes), each part by
    its wildcards: "?" one character, "*" any run of characters, "[abc]" and "[a-z]"
    one of them, "[!a-z]" one not among them, "{foo,bar}" one of the words.

    A pattern is checked and its braces spelled out once, when the file is read
    (expand); a pattern without braces is then matched against every incoming
    address without allocating (matchesPlain). Pure functions: [any thread].
*/
namespace OscPattern
{
    /** The longest pattern taken, and the most brace-free patterns one spells out to:
        a datagram is matched against each, so both stay small. */
    inline constexpr size_t maxLength = 255;
    inline constexpr size_t maxAlternatives = 64;

    /** Why a text is not a pattern this reader takes, or "" when it is: it begins
        with "/", holds only printable ASCII other than space and "#", has no empty
        part ("//"), closes every "[" and "{" without a "/" inside (braces are not
        nested), and is at most maxLength long and maxAlternatives once spelled out.
    */
    std::string problemIn (std::string_view pattern);

    /** The brace-free patterns a pattern stands for, in order ("/a/{b,c}" gives "/a/b"
        and "/a/c"); nothing when problemIn finds a problem. */
    std::optional<std::vector<std::string>> expand (std::string_view pattern);

    /** Whether an address matches a pattern without braces. Anything may be passed:
        an unclosed "[" is taken as itself. Allocates nothing. */
    bool matchesPlain (std::string_view pattern, std::string_view address) noexcept;

    /** Whether an address matches a pattern problemIn takes (false for any other). */
    bool matches (std::string_view pattern, std::string_view address);
}
