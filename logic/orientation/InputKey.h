#pragma once

#include "logic/orientation/Orientation.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct ParsedInputKey;

/**
    How a tracker's four quaternion numbers become w, x, y, z. Written like the
    output key and read position by position: with "qX, qY, qZ, qW" the line
    "a,b,c,d" means a is x, b is y, c is z and d is w; a "-" in a field negates
    that number.

    Eight bytes and trivially copyable, so one std::atomic holds it without a lock
    and any thread may read it.
*/
struct InputKey
{
    /** For each position, the component it carries: 0 = w, 1 = x, 2 = y, 3 = z. */
    std::array<std::int8_t, 4> component { 0, 1, 2, 3 };

    /** For each position, +1 or -1. */
    std::array<std::int8_t, 4> sign { 1, 1, 1, 1 };

    /** The quaternion that four numbers, in the tracker's order, stand for. */
    Quaternion apply (const double (&numbers)[4]) const noexcept;

    bool operator== (const InputKey& other) const noexcept  { return component == other.component && sign == other.sign; }
    bool operator!= (const InputKey& other) const noexcept  { return ! operator== (other); }

    /** Reads a key text with the output key's rules: split at "," (a comma inside
        double quotes does not split, fields are not trimmed) into exactly four
        fields, each naming the first of the capitals W, X, Y, Z it contains (tested
        in that order), negated by a "-" anywhere in it. An input key must also name
        each component exactly once: a number the tracker sends cannot stand for two
        components, nor a component be left without one.
    */
    static ParsedInputKey parse (const juce::String& text);

    /** The key in its usual spelling, e.g. "qW, qX, -qZ, qY". */
    juce::String toString() const;

    /** One field of a key text. */
    struct Field
    {
        int component = -1;     // the first of W, X, Y, Z it contains (0 to 3), -1 for none
        bool negative = false;  // it holds a "-"
    };

    /** Splits a key text as the input and the output key are read: at ",", except
        inside double quotes (which stay part of the field), fields not trimmed; an
        empty text has no field. The text's bytes are read, not its characters, so
        that any text splits without fault, one that is not UTF-8 included (such as
        a value of a settings file in JUCE's binary format), on which
        juce::StringArray::addTokens can step back before a token's start. For UTF-8
        the fields are the ones addTokens (text, ",", "\"") gives.
    */
    static std::vector<Field> readFields (const juce::String& text);
};

/** A key text read, or why it cannot be. */
struct ParsedInputKey
{
    std::optional<InputKey> key;
    juce::String problem;   // empty when key holds a value
};

/** The keys the Options window offers by name. */
struct NamedInputKey
{
    const char* name;
    const char* key;
};

namespace InputKeys
{
    /** Most IMU boards: w first, as the program has always read it. */
    inline constexpr const char* wFirst = "qW, qX, qY, qZ";

    /** Phones and boards that print w last. */
    inline constexpr const char* wLast = "qX, qY, qZ, qW";

    /** opentrack's OSC output: "/bridge/quat" built with Qt's
        QQuaternion::fromEulerAngles (pitch, yaw, -roll). That quaternion lives in
        Qt's frame (x right, y up, z towards the viewer), and it turns yaw and roll
        the other way from opentrack's own angles (which count yaw positive to the
        right and roll positive to the left, as its UDP output sends them). Reading
        its y as -z and its z as y changes the frame and undoes that mirror at once,
        so a pose comes out as opentrack's UDP output gives it.
    */
    inline constexpr const char* opentrackOsc = "qW, qX, -qZ, qY";

    inline constexpr std::array<NamedInputKey, 3> named { {
        { "IMU board, w x y z", wFirst },
        { "w last, x y z w", wLast },
        { "opentrack OSC output", opentrackOsc },
    } };
}
