#pragma once

#include "logic/config/ConfigValues.h"
#include "logic/orientation/InputKey.h"
#include "logic/output/MessageKinds.h"
#include "logic/output/OutputSettings.h"
#include "logic/motion/MotionSettings.h"

#include <array>
#include <optional>
#include <vector>

/**
    Turns the configuration controls into what the engine is given: the repairs
    of empty and slash-less fields, the quaternion format key, number reading
    and the order table of the combined message.

    Everything here is a plain function of its arguments: [any thread].
*/
namespace EngineSettings
{
    /** Title and text of the message box shown for a key that does not parse. */
    inline constexpr const char* badKeyTitle   = "Use the following format:";
    inline constexpr const char* badKeyMessage = "qW, qX, -qY, qZ";

    /** Fills empty fields that have a text for that in the configuration table,
        then puts a "/" in front of any address that does not start with one, and
        empties a range bound that checkRangeBound refuses (a stored "nan" reads as
        an empty field does). Nothing else changes (no trimming). Returns true when
        any text changed.
    */
    bool repairTexts (ConfigValues& values);

    /** A message kind's settings in the configuration table, found by the kind's key
        prefix: its switch (prefix + "OscActive") and address ("OscAddress"), and an
        angle's range bounds ("OscMin", "OscMax"; nullptr for another kind).
    */
    struct MessageFields
    {
        const FieldSpec* switchField = nullptr;
        const FieldSpec* address = nullptr;
        const FieldSpec* minimum = nullptr;
        const FieldSpec* maximum = nullptr;
    };

    /** The settings of kind k of MessageKinds::kinds. */
    const MessageFields& messageFields (size_t k);

    /** True for a range bound of an angle message (rollOscMin ... yawOscMax). */
    bool isRangeField (const FieldSpec& field);

    /** Why a range bound's text cannot be a bound: what readLeadingNumber reads from it is
        not a number ("nan"), an infinity ("inf", "-Infinity"), or beyond what a float
        holds ("1e39", "-1e39", read as an infinity). */
    enum class BoundProblem
    {
        none,
        notANumber,
        infinite,
        beyondFloat
    };

    BoundProblem checkRangeBound (const juce::String& text);

    /** A few words for a problem: "not a number", "infinite", "beyond a float";
        empty for none. */
    juce::String describe (BoundProblem problem);

    /** A range bound as the engine is given it: readLeadingNumber's value, or 0 (what an
        empty field reads as) for a text checkRangeBound refuses. Always finite. */
    float readRangeBound (const juce::String& text);

    /** A range field's name in words: "roll min", "yaw max"; the key for any other field. */
    juce::String rangeFieldWords (const FieldSpec& field);

    /** Decides when the message box for an output key that does not parse shows:
        once for each change of the key's text to one that does not parse. The text
        the program starts with never shows it (the first call only learns it), nor
        does a change of any other control while the key stays as it was.
        [message thread], or any one thread.
    */
    class KeyAlertGate
    {
    public:
        /** The key's text as it is applied now and whether it parsed; true when the
            box should show. */
        bool shouldAlert (const juce::String& keyText, bool valid);

    private:
        std::optional<juce::String> lastText;
    };

    /** Parses a quaternion format key such as "qW, qX, -qY, qZ".

        The text is split at "," (a comma inside double quotes does not split, tokens
        are not trimmed; see InputKey::readFields, which takes any text, one that is
        not UTF-8 included) and must give exactly four tokens. Token k names the
        component sent as argument k: the first of the capitals W, X, Y, Z it
        contains, tested in that order (0 = w ... 3 = z); a "-" anywhere makes its
        sign -1. On success order and signs are replaced and true is returned; on
        failure both keep their previous contents.
    */
    bool parseQuatsKey (const juce::String& key, juce::Array<int>& order, juce::Array<int>& signs);

    /** Reads the number a text begins with: leading white space (as juce::String
        judges it), sign, digits, "." fraction, exponent, or "inf" and "nan" (any
        case); reading stops at the first character that does not fit, and a text
        without a number gives 0. The value is the number's, correctly rounded; one
        beyond a double is an infinity, one below its smallest is zero, signed.
        (A tracker's serial fields are read by the opposite rule:
        TrackerParser::readStrictDecimal.)
    */
    double readLeadingDouble (const juce::String& text);

    /** readLeadingDouble's value as a float. */
    float readLeadingNumber (const juce::String& text);

    /** Reads a port the way C's atoi does: leading white space, optional sign,
        decimal digits up to the first other character; no digits gives 0. Values
        beyond the int range saturate instead of being undefined.
    */
    int readInteger (const juce::String& text);

    /** The six item texts of the order combo box, for item IDs 1 to 6. */
    const juce::StringArray& orderItemTexts();

    /** The order code ("rpy", "ypr", "pry", "yrp", "ryp", "pyr") for a 0-based item
        index of the order combo box, or "" for -1 or any index outside 0..5.
    */
    juce::String orderCodeForIndex (int itemIndex);

    /** The same for an item ID (1 to 6); "" for any other ID, INT_MIN included. */
    juce::String orderCodeForId (int itemId);

    /** The code of a combined order choice; "" for a number that names none. */
    juce::String orderCode (CombinedOrder order);

    /** The item ID (1 to 6) of an order code, or 0 for an unknown code. */
    int orderIdForCode (const juce::String& code);

    /** The input the program runs, as the settings file's inputSource keeps it so
        that the next start resumes it: "serial" (the port serialPortName names,
        waited for when absent), "osc" (listening on UDP 8888), "midi" (the MIDI
        device midiDeviceName names, waited for when absent) or "none".
    */
    enum class InputSource
    {
        none,
        serial,
        osc,
        midi
    };

    /** The input a stored text names; anything else (an older file without the key,
        a typo) is none, which starts as the first release did: Serial shown, no port open.
    */
    InputSource readInputSource (const juce::String& text);

    /** "none", "serial", "osc" or "midi". */
    juce::String inputSourceText (InputSource source);

    /** The filter strength a named smoothing choice stands for; none for off, custom
        and any number that names no choice. */
    std::optional<OneEuroFilter::Strength> namedStrength (SmoothingStrength choice);

    /** A number field's value as the engine takes it: the text read by readLeadingDouble,
        kept within the field's range; the range's fallback for an empty text or one
        that does not read as a finite number. */
    double readNumber (const juce::String& text, const FieldSpec& field);

    /** The mounting as the settings keep it: the sensor-to-head rotation's four
        numbers "w, x, y, z"; none for an empty text, one that does not hold exactly
        four finite numbers, or one too far from a unit rotation to be one (a file
        edited by hand). */
    std::optional<Quaternion> readMounting (const juce::String& text);

    /** The text readMounting reads back as the same rotation (to 9 decimals, far
        below a sensor's noise). */
    juce::String mountingText (const Quaternion& rotation);

    /** A sends-a-second limit as the engine takes it: readLeadingNumber's value; 0 (every
        sample) for a text that reads as nothing finite and positive. */
    double readRateLimit (const juce::String& text);

    /** The motion stages the values ask for. Expert numbers are read by readNumber,
        within the ranges of their rows (what the stages can use). */
    MotionSettings toMotionSettings (const ConfigValues& values);

    /** One angle message as the engine takes it. */
    using AngleOutput = OutputSettings::Angle;

    /** Everything the engine is handed for one application of the configuration: the
        main output's messages and destination (the base), and the rest. */
    struct EngineValues  : OutputSettings
    {
        /** 0-based serial port index, -1 when none is selected. */
        int portIndex = -1;

        /** False when the format key does not parse: quatOrder and quatSigns are then
            empty, and the caller hands over its last valid ones instead. The switch and
            the address apply whatever the key.
        */
        bool quatKeyValid = false;

        /** The key the quaternion inputs are read with; empty when the text does not
            parse (the engine keeps the last valid one, the Options window says why).
        */
        std::optional<InputKey> inputKey;
        bool resetYawOnly = false;

        /** The extra receivers to send to (logic/config/Receivers makes them from the rows). */
        std::vector<OutputSettings> receivers;

        /** Mounting, smoothing and drift pull, for every destination alike. */
        MotionSettings motion;

        /** The UDP port the tracker input listens on. */
        int trackerPort = TrackerAddresses::port;

        /** The senders the tracker port takes datagrams from, as the setting lists
            them (SenderFilter::parse); empty: any. */
        juce::String trackerFrom;

        /** True: the tracker port listens on 127.0.0.1 alone. */
        bool trackerLoopbackOnly = false;

        /** The user's own tracker form (the customTracker... settings), read before
            trackers.xml's; none when its address is empty or a field does not read. */
        std::optional<TrackerForm> customTrackerForm;
    };

    /** Derives the engine's values from control values that have already been
        repaired. The combo box IDs must be the selected IDs as read from the
        controls (item IDs 1, 2, 3 ... in list order, 0 when nothing is selected),
        so that index = ID - 1.
    */
    EngineValues toEngineValues (const ConfigValues& values);

    /** Why the user's own tracker form (the customTracker... settings) reads nothing,
        as the line both front ends show: empty when no address is set or it reads.
        A hand-edited file can hold what the Options window would refuse. */
    juce::String customTrackerProblem (const ConfigValues& values);
}
