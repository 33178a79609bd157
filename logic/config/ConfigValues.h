#pragma once

#include "logic/config/SettingTypes.h"
#include "logic/config/TrackersFile.h"
#include "logic/input/SenderFilter.h"
#include "logic/input/TrackerAddresses.h"
#include "logic/motion/DriftPull.h"
#include "logic/motion/OneEuroFilter.h"
#include "logic/motion/PosePredictor.h"

#include <type_traits>

#include <array>

/** The configuration table: one description per setting, in the order the settings
    file writes them. Everything else (the values below, settings read and write,
    presets, repairs, first-start values, the headless bridge's options, their range
    errors and --help, the Options rows' captions, the controls' names) is derived
    from these rows, so a new setting is one row here plus its control where a
    window shows it.

    Columns: the member's name in the code, the key (the setting's name in the
    settings file, in presets.xml and on the control that shows it, which files in
    the field rely on and so never changes), kind, value before anything is loaded,
    text for an empty field, what presets do with it, where the user edits it, and
    the details some settings have (FieldDetails: label, first-start value, range,
    choices, command-line flag, Options page and row).
*/
#define VANTOREL_CONFIG_FIELDS(FIELD)                                                                                             \
    FIELD (portChoice,         "portListCB",         itemId,       0,                nullptr,           never,     mainWindow,    \
           described)                                                                                                             \
    FIELD (quatsOscActive,     "quatsOscActive",     flag,         false,            nullptr,           always,    mainWindow,    \
           described)                                                                                                             \
    FIELD (quatsOscAddress,    "quatsOscAddress",    oscAddress,   "",               "/quaternions",    whenGiven, mainWindow,    \
           described)                                                                                                             \
    FIELD (quatsKey,           "quatsKey",           text,         "",               "qW, qX, -qY, qZ", whenGiven, mainWindow,    \
           described)                                                                                                             \
    FIELD (rollOscActive,      "rollOscActive",      flag,         false,            nullptr,           always,    mainWindow,    \
           described)                                                                                                             \
    FIELD (pitchOscActive,     "pitchOscActive",     flag,         false,            nullptr,           always,    mainWindow,    \
           described)                                                                                                             \
    FIELD (yawOscActive,       "yawOscActive",       flag,         false,            nullptr,           always,    mainWindow,    \
           described)                                                                                                             \
    FIELD (combinedOscActive,  "rpyOscActive",       flag,         false,            nullptr,           always,    mainWindow,    \
           described)                                                                                                             \
    FIELD (rollOscAddress,     "rollOscAddress",     oscAddress,   "",               "/roll",           whenGiven, mainWindow,    \
           described)                                                                                                             \
    FIELD (pitchOscAddress,    "pitchOscAddress",    oscAddress,   "",               "/pitch",          whenGiven, mainWindow,    \
           described)                                                                                                             \
    FIELD (yawOscAddress,      "yawOscAddress",      oscAddress,   "",               "/yaw",            whenGiven, mainWindow,    \
           described)                                                                                                             \
    FIELD (combinedOscAddress, "rpyOscAddress",      oscAddress,   "",               "/rpy",            whenGiven, mainWindow,    \
           described)                                                                                                             \
    FIELD (rollOscMin,         "rollOscMin",         number,       "",               nullptr,           whenGiven, mainWindow,    \
           described)                                                                                                             \
    FIELD (pitchOscMin,        "pitchOscMin",        number,       "",               nullptr,           whenGiven, mainWindow,    \
           described)                                                                                                             \
    FIELD (yawOscMin,          "yawOscMin",          number,       "",               nullptr,           whenGiven, mainWindow,    \
           described)                                                                                                             \
    FIELD (rollOscMax,         "rollOscMax",         number,       "",               nullptr,           whenGiven, mainWindow,    \
           described)                                                                                                             \
    FIELD (pitchOscMax,        "pitchOscMax",        number,       "",               nullptr,           whenGiven, mainWindow,    \
           described)                                                                                                             \
    FIELD (yawOscMax,          "yawOscMax",          number,       "",               nullptr,           whenGiven, mainWindow,    \
           described)                                                                                                             \
    FIELD (combinedOrder,      "yprOrderCB",         itemId,       CombinedOrder::rpy, nullptr,         whenGiven, mainWindow,    \
           described.withChoices (combinedOrderNames))                                                                                                         \
    FIELD (ipAddress,          "ipAddress",          text,         "",               nullptr,           never,     mainWindow,    \
           described.withFirstStart ("127.0.0.1")                                                                                 \
                    .withFlag ("host", "HOST", "a host name or IP address", "send to this host name or IP address"))              \
    FIELD (portNumber,         "portNumber",         number,       "",               nullptr,           whenGiven, mainWindow,    \
           described.withRange (1.0, 65535.0, 0.0).withWholeNumbers()                                                             \
                    .withFlag ("port", "PORT", "a UDP port", "send to this UDP port ({range})"))                                  \
    FIELD (inputKey,           "inputKey",           text,         "qW, qX, qY, qZ", "qW, qX, qY, qZ",  never,     optionsWindow, \
           described.withLabel ("Input key, in the order the tracker sends").onOptionsPage (OptionsPage::general).withOwnControl())                                                     \
    FIELD (resetYawOnly,       "resetYawOnly",       flag,         false,            nullptr,           never,     optionsWindow, \
           described.withLabel ("Recentre").onOptionsPage (OptionsPage::general)              \
                    .withButtonText ("Yaw only"))                                                        \
    FIELD (inputSource,        "inputSource",        text,         "",               nullptr,           never,     nowhere,       \
           described)                                                                                                             \
    FIELD (serialPortName,     "serialPortName",     text,         "",               nullptr,           never,     nowhere,       \
           described)                                                                                                             \
    FIELD (receivers,          "receivers",          receiverList, "",               nullptr,           never,     optionsWindow, \
           described.onOptionsPage (OptionsPage::general).withOwnControl())                                                                                                             \
    FIELD (mountingRotation,   "mountingRotation",   rotation,     "",               nullptr,           never,     optionsWindow, \
           described.withLabel ("How the tracker sits on the head").onOptionsPage (OptionsPage::mounting).withOwnControl()       \
                    .withFlag ("mounting", "none", "none, or a rotation \"w, x, y, z\"",                                          \
                               "forget the sensor's mounting (as the Options window's\n\"Clear\"); or give one as \"w, x, y, z\"")) \
    FIELD (smoothing,          "smoothing",          itemId,       SmoothingStrength::off, nullptr,     never,     optionsWindow, \
           described.withLabel ("Strength").withChoices (smoothingStrengthNames)                                                 \
                    .onOptionsPage (OptionsPage::motion).startingSection ("Smoothing")                                            \
                    .withFlag ("smoothing", "S", nullptr,                                                                        \
                               "smooth the jitter of a tracker at rest: off, light,\nmedium or strong (stronger: steadier at rest, a little\n" \
                               "more lag in slow motion), or custom with:"))                                                     \
    FIELD (smoothingMinCutoff, "smoothingMinCutoff", number,       "",               nullptr,           never,     optionsWindow, \
           described.withLabel ("Custom: cut-off at rest (Hz), beta").onOptionsPage (OptionsPage::motion)                        \
                    .withRange (0.001, 1000.0, OneEuroFilter::Settings().minCutoffHz)                                             \
                    .withFlag ("smoothing-min-cutoff", "HZ", "a cut-off in Hz", "custom's cut-off at rest, in Hz ({range})"))    \
    FIELD (smoothingBeta,      "smoothingBeta",      number,       "",               nullptr,           never,     optionsWindow, \
           described.withRange (0.0, 1000.0, OneEuroFilter::Settings().beta)                                                      \
                    .onOptionsPage (OptionsPage::motion).onRowOfPrevious()                                                        \
                    .withFlag ("smoothing-beta", "B", "a number", "custom's rise of the cut-off with speed ({range})"))           \
    FIELD (driftPull,          "driftPull",          flag,         false,            nullptr,           never,     optionsWindow, \
           described.withLabel ("Pulls a creeping heading to centre").onOptionsPage (OptionsPage::motion)                        \
                    .startingSection ("Drift Pull").withButtonText ("Drift pull")                                                 \
                    .withFlag ("drift-pull", "on|off", "on or off",                                                              \
                               "pull a creeping heading back to the front while the\nhead is near it (for trackers without a magnetometer)")) \
    FIELD (driftWindow,        "driftWindow",        number,       "",               nullptr,           never,     optionsWindow, \
           described.withLabel ("Near centre within (degrees), time (s)").onOptionsPage (OptionsPage::motion)                    \
                    .withRange (1.0, 90.0, DriftPull::Settings().windowDegrees)                                                   \
                    .withFlag ("drift-window", "DEG", "an angle in degrees", "near the front: within DEG degrees ({range}; {default})")) \
    FIELD (driftTimeConstant,  "driftTimeConstant",  number,       "",               nullptr,           never,     optionsWindow, \
           described.withRange (1.0, 3600.0, DriftPull::Settings().timeConstantSeconds)                                          \
                    .onOptionsPage (OptionsPage::motion).onRowOfPrevious()                                                        \
                    .withFlag ("drift-time-constant", "SEC", "a time in seconds", "how slowly it pulls ({range} seconds; {default})")) \
    FIELD (sendRateLimit,      "sendRateLimit",      number,       "",               nullptr,           never,     optionsWindow, \
           described.withLabel ("Main output, sends a second at most").onOptionsPage (OptionsPage::motion)                       \
                    .startingSection ("Send Rate").withHint ("every sample")                                                      \
                    .withRange (0.0, 1.0e9, 0.0).withRangeWords ("0 (every sample) or more")                                      \
                    .withFlag ("rate-limit", "N", "a number of sends a second",                                                  \
                               "send the output at most N times a second, always the\nnewest sample (0: every sample, as it comes)"))   \
    FIELD (prediction,         "prediction",         number,       "",               nullptr,           never,     optionsWindow, \
           described.withLabel ("Make up for (ms)").onOptionsPage (OptionsPage::motion)                                          \
                    .startingSection ("Prediction").withHint ("off")                                                              \
                    .withRange (0.0, PosePredictor::longestHorizonSeconds * 1000.0, 0.0)                                          \
                    .withFlag ("prediction", "MS", "a time in milliseconds",                                                     \
                               "send the pose the head will have MS milliseconds later,\nto make up for the delay after the bridge ({range}; 0: off)")) \
    FIELD (trackerPort,        "trackerPort",        number,       "",               nullptr,           never,     optionsWindow, \
           described.withLabel ("UDP port").onOptionsPage (OptionsPage::general).withOwnControl()                              \
                    .withRange (1.0, 65535.0, TrackerAddresses::port).withWholeNumbers()                                          \
                    .withFlag ("tracker-port", "PORT", "a UDP port", "listen for the tracker on this UDP port ({range}; {default})")) \
    FIELD (trackerListenOn,    "trackerListenOn",    itemId,       TrackerListenOn::all, nullptr,       never,     optionsWindow, \
           described.withLabel ("Listen on").withChoices (trackerListenOnNames)                                                  \
                    .onOptionsPage (OptionsPage::general).onRowOfPrevious()                                                       \
                    .withFlag ("tracker-listen-on", "all|loopback", nullptr,                                                      \
                               "listen for the tracker on every interface (all), or on\n127.0.0.1 alone (loopback: a tracker on this machine)")) \
    FIELD (trackerFrom,        "trackerFrom",        text,         "",               nullptr,           never,     optionsWindow, \
           described.withLabel ("Accept from").withHint ("any sender").withCheck (SenderFilter::problemIn)                       \
                    .onOptionsPage (OptionsPage::general).onRowOfPrevious()                                                       \
                    .withFlag ("tracker-from", "LIST", "a list of hosts or networks",                                             \
                               "take the tracker's datagrams only from these senders:\naddresses, networks (192.168.1.0/24, fd00::/8) or host\n"  \
                               "names, comma-separated (\"\": from any, as when not set)"))                           \
    FIELD (customTrackerAddress, "customTrackerAddress", text,     "",               nullptr,           never,     optionsWindow, \
           described.withLabel ("Own form's address").withHint ("none").withCheck (TrackersFile::problemInCustomAddress)        \
                    .onOptionsPage (OptionsPage::mounting).startingSection ("Tracker's Own Form")                                 \
                    .withFlag ("tracker-address", "PATTERN", "an OSC address pattern",                                           \
                               "read the tracker's messages at this OSC address pattern\n(\"/phone/*/quat\"; \"\": no own form) with:"))     \
    FIELD (customTrackerArguments, "customTrackerArguments", text, "",               nullptr,           never,     optionsWindow, \
           described.withLabel ("Arguments, in order").withHint ("x, y, z, w").withCheck (TrackersFile::problemInCustomArguments) \
                    .onOptionsPage (OptionsPage::mounting)                                                                        \
                    .withFlag ("tracker-arguments", "ORDER", "a quaternion's order or three angles",                             \
                               "its arguments: a quaternion's order and signs (\"x, y, z, w\",\nthe default) or three angles (\"yaw, -pitch, roll\")")) \
    FIELD (customTrackerUnit,  "customTrackerUnit",  itemId,       TrackerAngleUnit::degrees, nullptr,  never,     optionsWindow, \
           described.withLabel ("Angles in").withChoices (trackerAngleUnitNames)                                                  \
                    .onOptionsPage (OptionsPage::mounting).onRowOfPrevious()                                                      \
                    .withFlag ("tracker-unit", "degrees|radians", nullptr, "the unit of its angles")) \
    FIELD (customTrackerWorldAxes, "customTrackerWorldAxes", text, "",               nullptr,           never,     optionsWindow, \
           described.withLabel ("World axes").withHint ("x, y, z").withCheck (TrackersFile::problemInCustomAxes)  \
                    .onOptionsPage (OptionsPage::mounting)                                                                        \
                    .withFlag ("tracker-world-axes", "AXES", "three axes",                                                       \
                               "where its world's x, y and z axes lie in this program's\n(x right, y forward, z up), e.g. \"y, -x, z\"")) \
    FIELD (customTrackerBodyAxes, "customTrackerBodyAxes", text,   "",               nullptr,           never,     optionsWindow, \
           described.withLabel ("Device axes").withHint ("x, y, z").withCheck (TrackersFile::problemInCustomAxes)              \
                    .onOptionsPage (OptionsPage::mounting).onRowOfPrevious()                                                      \
                    .withFlag ("tracker-body-axes", "AXES", "three axes",                                                        \
                               "where its device's x, y and z axes lie on the head, the same way"))                             \
    FIELD (midiDeviceName,     "midiDeviceName",     text,         "",               nullptr,           never,     nowhere,       \
           described)

/** The C++ type that holds a field of each kind: an item ID with named choices
    holds the choice's enum (the type of its initial value).
*/
template <FieldKind kind, typename Initial> struct FieldValueType          { using Type = juce::String; };
template <typename Initial> struct FieldValueType<FieldKind::flag, Initial> { using Type = bool; };
template <typename Initial> struct FieldValueType<FieldKind::itemId, Initial>
{
    using Type = std::conditional_t<std::is_enum_v<Initial>, Initial, int>;
};

/** The rows of the table, by name (ConfigFields::quatsKey) and as a whole (all). */
namespace ConfigFields
{
#define VANTOREL_FIELD_SPEC(name, key, kind, initial, whenEmpty, presets, place, details) \
    inline constexpr FieldSpec name { { details }, key, FieldKind::kind, whenEmpty, PresetUse::presets, FieldPlace::place };
    VANTOREL_CONFIG_FIELDS (VANTOREL_FIELD_SPEC)
#undef VANTOREL_FIELD_SPEC

#define VANTOREL_FIELD_REF(name, ...) &name,
    inline constexpr std::array all { VANTOREL_CONFIG_FIELDS (VANTOREL_FIELD_REF) };
#undef VANTOREL_FIELD_REF

    /** The row with this key (compared case-sensitively), nullptr when none. */
    const FieldSpec* find (const juce::String& key);

    /** The row whose command-line flag has this name, nullptr when none. */
    const FieldSpec* findFlag (const juce::String& flagName);

    /** A number as short as it reads: "60", "0.5", "0.001". */
    juce::String shortNumber (double value);

    /** A field's range in words: "1 to 90", or the range's own words; empty without one. */
    juce::String rangeWords (const FieldSpec& field);

    /** What the field's flag takes, as an error names it: "an angle in degrees, 1 to 90";
        a choice's names, "off, light, medium, strong or custom".
    */
    juce::String valueWords (const FieldSpec& field);

    /** The flag's help text with its range and default filled in. */
    juce::String helpText (const FieldSpec& field);

    /** The name of a choice's item ID, empty for an ID that names none. */
    juce::String choiceName (const FieldSpec& field, int itemId);

    /** The item ID whose name this is (case ignored), 0 for none. */
    int findChoice (const FieldSpec& field, const juce::String& name);
}

/**
    The whole configuration: texts as typed, item IDs as numbers, named choices as
    their enum (a SmoothingStrength, a CombinedOrder), switches as bools. Each member is a row of the
    table above.

    A plain value: copy it, compare it, hand it to any thread.
*/
struct ConfigValues
{
#define VANTOREL_FIELD_MEMBER(name, key, kind, initial, ...) \
    FieldValueType<FieldKind::kind, std::decay_t<decltype (initial)>>::Type name { initial };
    VANTOREL_CONFIG_FIELDS (VANTOREL_FIELD_MEMBER)
#undef VANTOREL_FIELD_MEMBER

#define VANTOREL_VISIT_FIELD(name, ...) fn (ConfigFields::name, name);
    /** Calls fn (const FieldSpec&, value&) for every field in table order; value is
        a bool, an int, a choice's enum or a juce::String as the field's kind says.
    */
    template <typename Fn>
    void forEachField (Fn&& fn)         { VANTOREL_CONFIG_FIELDS (VANTOREL_VISIT_FIELD) }

    template <typename Fn>
    void forEachField (Fn&& fn) const   { VANTOREL_CONFIG_FIELDS (VANTOREL_VISIT_FIELD) }
#undef VANTOREL_VISIT_FIELD

#define VANTOREL_VISIT_FIELD_PAIR(name, ...) fn (ConfigFields::name, name, other.name);
    /** Calls fn (const FieldSpec&, value&, const otherValue&) for every field in table
        order, with this one's value and other's, which have the same type.
    */
    template <typename Fn>
    void forEachFieldWith (const ConfigValues& other, Fn&& fn)         { VANTOREL_CONFIG_FIELDS (VANTOREL_VISIT_FIELD_PAIR) }

    template <typename Fn>
    void forEachFieldWith (const ConfigValues& other, Fn&& fn) const   { VANTOREL_CONFIG_FIELDS (VANTOREL_VISIT_FIELD_PAIR) }
#undef VANTOREL_VISIT_FIELD_PAIR

    bool operator== (const ConfigValues& other) const
    {
#define VANTOREL_FIELD_EQUAL(name, ...) && name == other.name
        return true VANTOREL_CONFIG_FIELDS (VANTOREL_FIELD_EQUAL);
#undef VANTOREL_FIELD_EQUAL
    }

    bool operator!= (const ConfigValues& other) const   { return ! operator== (other); }
};

/** A field's value as the settings file and presets.xml write it: a flag as "1" or
    "0", an item ID in decimal, a text unchanged.
*/
namespace FieldText
{
    inline juce::String write (bool value)                  { return value ? "1" : "0"; }
    inline juce::String write (int value)                   { return juce::String (value); }
    inline juce::String write (const juce::String& value)   { return value; }

    /** Reads stored text back: a flag is on when the text reads as a non-zero
        integer, an item ID is the text read as an integer, a text is taken as it is.
    */
    inline void read (const juce::String& text, bool& value)         { value = text.getIntValue() != 0; }
    inline void read (const juce::String& text, int& value)          { value = text.getIntValue(); }
    inline void read (const juce::String& text, juce::String& value) { value = text; }

    /** A named choice is stored as its item number, any number a file holds kept. */
    template <typename Choice, std::enable_if_t<std::is_enum_v<Choice>, int> = 0>
    juce::String write (Choice value)                                 { return juce::String ((int) value); }

    template <typename Choice, std::enable_if_t<std::is_enum_v<Choice>, int> = 0>
    void read (const juce::String& text, Choice& value)               { value = (Choice) text.getIntValue(); }
}
