#pragma once

#include "logic/output/OscArguments.h"

#include <juce_core/juce_core.h>

#include <array>

/** What a configuration field holds, and so how it is stored and shown. */
enum class FieldKind
{
    flag,        // a switch: stored "1" or "0"
    itemId,      // a combo box's item ID, 0 when nothing is selected; named when the field has choices
    text,        // a text kept exactly as typed
    number,      // a number kept as typed ('12abc' comes back as '12abc'), read when applied
    oscAddress,  // a text that is given a leading "/" when applied
    rotation,    // a sensor-to-head rotation, "w, x, y, z" (EngineSettings::readMounting)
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

/** The Options window's pages, in the order of their buttons. */
enum class OptionsPage
{
    general,    // tracker input and extra receivers
    mounting,   // the mounting and its calibration
    motion      // smoothing, drift pull, the main output's send rate
};

/** The smoothing choice, as its item numbers in the settings file. A file may hold
    any other number (0 from a file older than smoothing): it is kept as it is and
    read as off.
*/
enum class SmoothingStrength : int
{
    off = 1,
    light,
    medium,
    strong,
    custom    // the two expert numbers smoothingMinCutoff and smoothingBeta
};

inline constexpr std::array<const char*, 5> smoothingStrengthNames { "off", "light", "medium", "strong", "custom" };

/** Where the tracker port listens, as its item numbers in the settings file: every
    interface, or 127.0.0.1 alone (a tracker program on this machine). Any other
    number reads as all.
*/
enum class TrackerListenOn : int
{
    all = 1,
    loopback
};

inline constexpr std::array<const char*, 2> trackerListenOnNames { "all", "loopback" };

/** The unit of a custom tracker form's angles, as its item numbers in the settings
    file. Any other number reads as degrees.
*/
enum class TrackerAngleUnit : int
{
    degrees = 1,
    radians
};

inline constexpr std::array<const char*, 2> trackerAngleUnitNames { "degrees", "radians" };

/** The combined message's order, as its item numbers in the settings file: index + 1
    in OscFormat::combinedOrders, whose codes name the choices. A file may hold any
    other number: it is kept as it is, and no combined message is sent.
*/
enum class CombinedOrder : int
{
    rpy = 1,
    ypr,
    pry,
    yrp,
    ryp,
    pyr
};

inline constexpr auto combinedOrderNames = []
{
    std::array<const char*, OscFormat::combinedOrders.size()> names {};

    for (size_t i = 0; i < names.size(); ++i)
        names[i] = OscFormat::combinedOrders[i].code;

    return names;
}();

static_assert (combinedOrderNames.size() == (size_t) CombinedOrder::pyr, "one enumerator for each order");

/** A number's range and the value an empty text (or one that reads as no finite
    number) stands for. The engine keeps a value within the range; the headless
    bridge refuses one outside it.
*/
struct NumberRange
{
    double lowest = 0.0;
    double highest = 0.0;
    double fallback = 0.0;
    bool wholeNumbers = false;     // digits only on the command line (a port)
    const char* words = nullptr;   // the range in words, where "lowest to highest" would mislead

    constexpr bool isGiven() const noexcept   { return lowest < highest; }
};

/** The names of a choice's item IDs 1, 2, 3 ... */
struct ChoiceNames
{
    const char* const* names = nullptr;
    int size = 0;
};

/** A setting's option of the headless bridge. */
struct CommandLineFlag
{
    const char* name = nullptr;        // "drift-window"; nullptr: the setting has none
    const char* valueName = nullptr;   // what --help calls the value: "DEG"
    const char* valueWords = nullptr;  // what an error calls it: "an angle in degrees" (a range follows)
    const char* help = nullptr;        // --help's text, lines split at "\n"; "{range}" and "{default}"
                                       // are filled in from the field's range
};

/** The parts of a setting's description that only some settings have, built up
    row by row in the configuration table: described.withLabel (...).withRange (...).
*/
struct FieldDetails
{
    const char* label = nullptr;        // the caption of the Options row that starts with it
    const char* firstStart = nullptr;   // the text a first start (no settings file) gives it
    NumberRange range;
    ChoiceNames choices;
    CommandLineFlag flag;

    // Its row in the Options window, for a field edited there. The window makes the
    // control of a switch, a choice, a number or a text itself, in table order, unless
    // the field has a control or a place of its own (the input key, the mounting, the
    // receivers; the tracker's port, beside what the tracker sends).
    OptionsPage page = OptionsPage::general;
    bool ownControl = false;
    const char* section = nullptr;      // the title of a section that starts with this row
    bool besidePrevious = false;        // shares the row of the field before it
    const char* buttonText = nullptr;   // a switch's text
    const char* hint = nullptr;         // what an empty control shows, where not its default

    // A text's check: what is wrong with a value in words, empty when it reads. The
    // Options field keeps its value and the bridge ends on a value it refuses.
    juce::String (*check) (const juce::String&) = nullptr;

    constexpr FieldDetails onOptionsPage (OptionsPage optionsPage) const
    {
        auto d = *this;
        d.page = optionsPage;
        return d;
    }

    constexpr FieldDetails withOwnControl() const
    {
        auto d = *this;
        d.ownControl = true;
        return d;
    }

    constexpr FieldDetails startingSection (const char* title) const
    {
        auto d = *this;
        d.section = title;
        return d;
    }

    constexpr FieldDetails onRowOfPrevious() const
    {
        auto d = *this;
        d.besidePrevious = true;
        return d;
    }

    constexpr FieldDetails withButtonText (const char* text) const
    {
        auto d = *this;
        d.buttonText = text;
        return d;
    }

    constexpr FieldDetails withHint (const char* text) const
    {
        auto d = *this;
        d.hint = text;
        return d;
    }

    constexpr FieldDetails withCheck (juce::String (*checkText) (const juce::String&)) const
    {
        auto d = *this;
        d.check = checkText;
        return d;
    }

    constexpr FieldDetails withLabel (const char* text) const
    {
        auto d = *this;
        d.label = text;
        return d;
    }

    constexpr FieldDetails withFirstStart (const char* text) const
    {
        auto d = *this;
        d.firstStart = text;
        return d;
    }

    constexpr FieldDetails withRange (double lowest, double highest, double fallback) const
    {
        auto d = *this;
        d.range.lowest = lowest;
        d.range.highest = highest;
        d.range.fallback = fallback;
        return d;
    }

    constexpr FieldDetails withWholeNumbers() const
    {
        auto d = *this;
        d.range.wholeNumbers = true;
        return d;
    }

    constexpr FieldDetails withRangeWords (const char* words) const
    {
        auto d = *this;
        d.range.words = words;
        return d;
    }

    template <size_t size>
    constexpr FieldDetails withChoices (const std::array<const char*, size>& names) const
    {
        auto d = *this;
        d.choices = { names.data(), (int) size };
        return d;
    }

    constexpr FieldDetails withFlag (const char* name, const char* valueName, const char* valueWords, const char* help) const
    {
        auto d = *this;
        d.flag = { name, valueName, valueWords, help };
        return d;
    }
};

/** Where a row of the table starts its details. */
inline constexpr FieldDetails described {};

/** One setting's description: a row of the configuration table. The key names the
    setting everywhere: in the settings file, in presets.xml and on the control that
    shows it.
*/
struct FieldSpec  : FieldDetails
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
