#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** What a configuration field holds, and so how it is stored and shown. */
enum class FieldKind
{
    flag,        // a switch: stored "1" or "0"
    itemId,      // a combo box's selected item ID, 0 when nothing is selected
    text,        // a text kept exactly as typed
    numberText,  // a number kept as typed ('12abc' comes back as '12abc'), read when applied
    oscAddress,  // a text that is given a leading "/" when applied
    receiverList // the extra receivers: an XML text (logic/config/Receivers), shown as rows
};

/** How a preset of presets.xml treats a field. */
enum class PresetUse
{
    never,      // presets never carry it (the host, the serial port)
    always,     // a preset that leaves it out switches it off (the message switches)
    whenGiven   // taken only when the preset gives a non-empty value
};

/** Where the user sees and edits a field. */
enum class FieldPlace
{
    mainWindow,
    optionsWindow,
    nowhere        // kept by the program itself (e.g. what it resumes at start)
};

/** One row of the configuration table. The key names the setting everywhere: in
    the settings file, in presets.xml and on the control that shows it.
*/
struct FieldSpec
{
    const char* key;
    FieldKind kind;

    /** Text written into the field when it is empty as the configuration is
        applied, nullptr when an empty field stays empty.
    */
    const char* whenEmpty;

    PresetUse presets;
    FieldPlace place;
};

/** The configuration table: one row per setting, in the order the settings file
    writes them. Everything else (the values below, settings read and write,
    presets, repairs, the window's controls) is derived from these rows, so a new
    setting is one row here plus its control.

    Columns: the member's name in the code, the key (the setting's name in the
    settings file, in presets.xml and on the control that shows it, which files in
    the field rely on and so never changes), kind, value before anything is loaded,
    text for an empty field, what presets do with it, where the user edits it.
*/
#define VANTOREL_CONFIG_FIELDS(FIELD)                                                                                             \
    FIELD (portChoice,         "portListCB",         itemId,       0,                nullptr,           never,     mainWindow)    \
    FIELD (quatsOscActive,     "quatsOscActive",     flag,         false,            nullptr,           always,    mainWindow)    \
    FIELD (quatsOscAddress,    "quatsOscAddress",    oscAddress,   "",               "/quaternions",    whenGiven, mainWindow)    \
    FIELD (quatsKey,           "quatsKey",           text,         "",               "qW, qX, -qY, qZ", whenGiven, mainWindow)    \
    FIELD (rollOscActive,      "rollOscActive",      flag,         false,            nullptr,           always,    mainWindow)    \
    FIELD (pitchOscActive,     "pitchOscActive",     flag,         false,            nullptr,           always,    mainWindow)    \
    FIELD (yawOscActive,       "yawOscActive",       flag,         false,            nullptr,           always,    mainWindow)    \
    FIELD (combinedOscActive,       "rpyOscActive",       flag,         false,            nullptr,           always,    mainWindow)    \
    FIELD (rollOscAddress,     "rollOscAddress",     oscAddress,   "",               "/roll",           whenGiven, mainWindow)    \
    FIELD (pitchOscAddress,    "pitchOscAddress",    oscAddress,   "",               "/pitch",          whenGiven, mainWindow)    \
    FIELD (yawOscAddress,      "yawOscAddress",      oscAddress,   "",               "/yaw",            whenGiven, mainWindow)    \
    FIELD (combinedOscAddress,      "rpyOscAddress",      oscAddress,   "",               "/rpy",            whenGiven, mainWindow)    \
    FIELD (rollOscMin,         "rollOscMin",         numberText,   "",               nullptr,           whenGiven, mainWindow)    \
    FIELD (pitchOscMin,        "pitchOscMin",        numberText,   "",               nullptr,           whenGiven, mainWindow)    \
    FIELD (yawOscMin,          "yawOscMin",          numberText,   "",               nullptr,           whenGiven, mainWindow)    \
    FIELD (rollOscMax,         "rollOscMax",         numberText,   "",               nullptr,           whenGiven, mainWindow)    \
    FIELD (pitchOscMax,        "pitchOscMax",        numberText,   "",               nullptr,           whenGiven, mainWindow)    \
    FIELD (yawOscMax,          "yawOscMax",          numberText,   "",               nullptr,           whenGiven, mainWindow)    \
    FIELD (combinedOrder,         "yprOrderCB",         itemId,       1,                nullptr,           whenGiven, mainWindow)    \
    FIELD (ipAddress,          "ipAddress",          text,         "",               nullptr,           never,     mainWindow)    \
    FIELD (portNumber,         "portNumber",         numberText,   "",               nullptr,           whenGiven, mainWindow)    \
    FIELD (inputKey,           "inputKey",           text,         "qW, qX, qY, qZ", "qW, qX, qY, qZ",  never,     optionsWindow) \
    FIELD (resetYawOnly,       "resetYawOnly",       flag,         false,            nullptr,           never,     optionsWindow) \
    FIELD (inputSource,        "inputSource",        text,         "",               nullptr,           never,     nowhere)       \
    FIELD (serialPortName,     "serialPortName",     text,         "",               nullptr,           never,     nowhere)       \
    FIELD (receivers,          "receivers",          receiverList, "",               nullptr,           never,     optionsWindow) \
    FIELD (mountingRotation,   "mountingRotation",   text,         "",               nullptr,           never,     optionsWindow) \
    FIELD (smoothing,          "smoothing",          itemId,       1,                nullptr,           never,     optionsWindow) \
    FIELD (smoothingMinCutoff, "smoothingMinCutoff", numberText,   "",               nullptr,           never,     optionsWindow) \
    FIELD (smoothingBeta,      "smoothingBeta",      numberText,   "",               nullptr,           never,     optionsWindow) \
    FIELD (driftPull,          "driftPull",          flag,         false,            nullptr,           never,     optionsWindow) \
    FIELD (driftWindow,        "driftWindow",        numberText,   "",               nullptr,           never,     optionsWindow) \
    FIELD (driftTimeConstant,  "driftTimeConstant",  numberText,   "",               nullptr,           never,     optionsWindow) \
    FIELD (sendRateLimit,      "sendRateLimit",      numberText,   "",               nullptr,           never,     optionsWindow)

/** The C++ type that holds a field of each kind. */
template <FieldKind kind> struct FieldValueType                   { using Type = juce::String; };
template <>               struct FieldValueType<FieldKind::flag>   { using Type = bool; };
template <>               struct FieldValueType<FieldKind::itemId> { using Type = int; };

/** The rows of the table, by name (ConfigFields::quatsKey) and as a whole (all). */
namespace ConfigFields
{
#define VANTOREL_FIELD_SPEC(name, key, kind, initial, whenEmpty, presets, place) \
    inline constexpr FieldSpec name { key, FieldKind::kind, whenEmpty, PresetUse::presets, FieldPlace::place };
    VANTOREL_CONFIG_FIELDS (VANTOREL_FIELD_SPEC)
#undef VANTOREL_FIELD_SPEC

#define VANTOREL_FIELD_REF(name, ...) &name,
    inline constexpr std::array all { VANTOREL_CONFIG_FIELDS (VANTOREL_FIELD_REF) };
#undef VANTOREL_FIELD_REF

    /** The row with this key (compared case-sensitively), nullptr when none. */
    const FieldSpec* find (const juce::String& key);
}

/**
    The whole configuration as the user sees it: texts as typed, combo boxes as
    selected item IDs, switches as bools. Each member is a row of the table above.

    A plain value: copy it, compare it, hand it to any thread.
*/
struct ConfigValues
{
#define VANTOREL_FIELD_MEMBER(name, key, kind, initial, ...) \
    FieldValueType<FieldKind::kind>::Type name { initial };
    VANTOREL_CONFIG_FIELDS (VANTOREL_FIELD_MEMBER)
#undef VANTOREL_FIELD_MEMBER

#define VANTOREL_VISIT_FIELD(name, ...) fn (ConfigFields::name, name);
    /** Calls fn (const FieldSpec&, value&) for every field in table order; value is
        a bool, an int or a juce::String as the field's kind says.
    */
    template <typename Fn>
    void forEachField (Fn&& fn)         { VANTOREL_CONFIG_FIELDS (VANTOREL_VISIT_FIELD) }

    template <typename Fn>
    void forEachField (Fn&& fn) const   { VANTOREL_CONFIG_FIELDS (VANTOREL_VISIT_FIELD) }
#undef VANTOREL_VISIT_FIELD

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
}
