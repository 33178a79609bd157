#include "programs/headless/BridgeArguments.h"

#include "logic/config/EngineSettings.h"
#include "engine/session/Session.h"

namespace
{
    /** One of the bridge's own options; a setting's options come from its description. */
    struct Option
    {
        const char* name;
        const char* value;   // what the value is, for messages; nullptr for a switch
    };

    constexpr Option ownOptions[] = {
        { "settings",     "a settings file" },
        { "input",        "osc, serial:NAME or midi:NAME" },
        { "preset",       "a preset's ID or name" },
        { "calibrate",    nullptr },
        { "save",         nullptr },
        { "list-ports",   nullptr },
        { "list-presets", nullptr },
        { "help",         nullptr },
    };

    /** An option found by its name: the bridge's own, or a setting's. */
    struct FoundOption
    {
        const FieldSpec* field = nullptr;
        bool takesValue = false;
        juce::String value;   // what the value is, for messages
    };

    std::optional<FoundOption> findOption (const juce::String& name)
    {
        for (const auto& option : ownOptions)
            if (name == option.name)
                return FoundOption { nullptr, option.value != nullptr, option.value };

        if (const auto* field = ConfigFields::findFlag (name))
            return FoundOption { field, true, ConfigFields::valueWords (*field) };

        return std::nullopt;
    }

    /** A number that only one value of another setting uses: given alone it chooses
        that value; beside another value of it, it is an error.
    */
    struct UsedOnlyWith
    {
        const FieldSpec* number;
        const FieldSpec* setting;
        const char* value;   // the setting's value that uses it, as its option takes it
        const char* why;
    };

    const UsedOnlyWith usedOnlyWith[] = {
        { &ConfigFields::smoothingMinCutoff, &ConfigFields::smoothing, "custom", "its number is used by --smoothing custom only" },
        { &ConfigFields::smoothingBeta,      &ConfigFields::smoothing, "custom", "its number is used by --smoothing custom only" },
        { &ConfigFields::driftWindow,        &ConfigFields::driftPull, "on",     "its number is used only while the pull is on" },
        { &ConfigFields::driftTimeConstant,  &ConfigFields::driftPull, "on",     "its number is used only while the pull is on" },
    };

    /** One of --help's entries: one of the bridge's own (an option as shown and its
        help), or a setting's (from its description).
    */
    struct HelpEntry
    {
        const char* shown;
        const char* help;
        const FieldSpec* field;
    };

    // The bridge's own options before the settings' ones, and after them. The settings'
    // options come in the table's order, but for those placed here: the mounting is
    // listed beside --calibrate, which finds it instead.
    const HelpEntry helpBefore[] = {
        { "--input osc",         "listen for the tracker (OSC, opentrack) on UDP port\n{port}, or the one set by"
                                 " {trackerPortFlag} or the settings", nullptr },
        { "--input serial:NAME", "read the tracker from serial port NAME (--list-ports);\nwaited for while it is not there",
          nullptr },
        { "--input midi:NAME",   "read a MIDI head tracker (Supperware HT1, MrHeadTracker)\nfrom MIDI input device NAME"
                                 " (--list-ports);\nwaited for while it is not there", nullptr },
        { "--preset N",          "send what preset N of presets.xml sends, N being its ID\nor its name (--list-presets);"
                                 " its port too, unless --port", nullptr },
    };

    const HelpEntry helpAfter[] = {
        { nullptr, nullptr, &ConfigFields::mountingRotation },
        { "--calibrate",         "find how the sensor sits on the head (look ahead, nod),\nkeep it in the settings file"
                                 " or not (y/n), and exit", nullptr },
        { "--save",              "write the resulting configuration to the settings file:\nthe next start, and the window,"
                                 " use it", nullptr },
        { "--settings FILE",     "the settings file to use, instead of\n{settings}", nullptr },
        { "--list-ports",        "list the serial ports and MIDI input devices and exit", nullptr },
        { "--list-presets",      "list the presets of presets.xml and exit", nullptr },
        { "--help, -h",          "show this and exit", nullptr },
    };

    bool isPlacedByTheBridge (const FieldSpec& field)
    {
        for (const auto& entry : helpBefore)
            if (entry.field == &field)
                return true;

        for (const auto& entry : helpAfter)
            if (entry.field == &field)
                return true;

        return false;
    }

    size_t fieldIndex (const FieldSpec& field)
    {
        for (size_t i = 0; i < ConfigFields::all.size(); ++i)
            if (ConfigFields::all[i] == &field)
                return i;

        jassertfalse;   // not a row of the table
        return 0;
    }

    /** Puts text into values' field, as the settings file's text would be read. */
    void readInto (ConfigValues& values, const FieldSpec& field, const juce::String& text)
    {
        values.forEachField ([&] (const FieldSpec& each, auto& value)
        {
            if (&each == &field)
                FieldText::read (text, value);
        });
    }

    /** The field's value as the settings file writes it. */
    juce::String storedText (const ConfigValues& values, const FieldSpec& field)
    {
        juce::String text;

        values.forEachField ([&] (const FieldSpec& each, const auto& value)
        {
            if (&each == &field)
                text = FieldText::write (value);
        });

        return text;
    }

    /** A stored switch or choice as its option names it: "off", "medium". */
    juce::String optionWord (const FieldSpec& field, const juce::String& stored)
    {
        if (field.kind == FieldKind::flag)
            return stored.getIntValue() != 0 ? "on" : "off";

        return ConfigFields::choiceName (field, stored.getIntValue());
    }

    /** An option and its help as --help lays them out: the help from column 23,
        on the option's line when it leaves room, and each further line indented alike.
    */
    juce::String helpLines (const juce::String& shown, const juce::String& help)
    {
        constexpr int helpColumn = 23;
        const auto indent = juce::String::repeatedString (" ", helpColumn);
        auto first = "  " + shown;

        first = first.length() + 2 <= helpColumn ? first.paddedRight (' ', helpColumn) : first + "\n" + indent;

        juce::StringArray lines;
        lines.addTokens (help, "\n", "");
        return first + lines.joinIntoString ("\n" + indent) + "\n";
    }

    std::optional<int> findPreset (const juce::String& text, const std::vector<PresetsFile::Entry>& presets)
    {
        // An ID first: a preset named "2" is still reached by its own ID.
        if (text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() <= 9)
            for (const auto& entry : presets)
                if (entry.id == text.getIntValue())
                    return entry.id;

        for (const auto& entry : presets)
            if (entry.name.equalsIgnoreCase (text.trim()))
                return entry.id;

        return std::nullopt;
    }

    // Plain decimals ("60", "0.5", ".5"), as a user types them: a sign, an exponent,
    // "nan" or trailing letters are typos. The range bounds are included. A whole
    // number (a port) is digits only, no more of them than its highest value has:
    // "9000x", "+9000" or " 9000" are typos too.
    bool isNumberWithin (const juce::String& text, const NumberRange& range)
    {
        if (range.wholeNumbers)
        {
            if (text.isEmpty() || text.length() > ConfigFields::shortNumber (range.highest).length()
                || ! text.containsOnly ("0123456789"))
                return false;

            const auto value = text.getIntValue();
            return value >= range.lowest && value <= range.highest;
        }

        const auto digits = text.removeCharacters (".");

        if (digits.isEmpty() || text.length() > 20 || ! digits.containsOnly ("0123456789")
            || text.length() - digits.length() > 1)
            return false;

        const auto value = text.getDoubleValue();
        return value >= range.lowest && value <= range.highest;
    }
    /** Reads a setting's option: none when it is good, with the text its field then
        holds in stored, or what to add to the error after "not " and the value's words.
    */
    std::optional<juce::String> readSetting (const FieldSpec& field, const juce::String& value, juce::String& stored)
    {
        const auto bad = std::optional<juce::String> (juce::String());

        switch (field.kind)
        {
            case FieldKind::text:
            {
                // A text its description checks is what the check takes, empty included.
                if (field.check != nullptr)
                {
                    if (const auto problem = field.check (value); problem.isNotEmpty())
                        return " (" + problem + ")";

                    stored = value.trim();
                    return std::nullopt;
                }

                // One word, as a host name is: a space is a typo or a lost quote.
                if (value.trim().isEmpty() || value.containsAnyOf (" \t\r\n"))
                    return bad;

                stored = value;
                return std::nullopt;
            }

            case FieldKind::rotation:
            {
                if (value.trim().equalsIgnoreCase ("none"))
                {
                    stored = juce::String();
                    return std::nullopt;
                }

                // Kept as the program writes it, so a copied calibration reads back the same.
                const auto rotation = EngineSettings::readMounting (value);

                if (! rotation.has_value())
                    return juce::String (" (four numbers of a unit quaternion)");

                stored = EngineSettings::mountingText (*rotation);
                return std::nullopt;
            }

            case FieldKind::itemId:
            {
                const auto id = ConfigFields::findChoice (field, value.trim());

                if (id <= 0)
                    return bad;

                stored = FieldText::write (id);
                return std::nullopt;
            }

            case FieldKind::flag:
            {
                if (! value.equalsIgnoreCase ("on") && ! value.equalsIgnoreCase ("off"))
                    return bad;

                stored = FieldText::write (value.equalsIgnoreCase ("on"));
                return std::nullopt;
            }

            case FieldKind::number:
            {
                // Each within what its stage can use, so nothing is quietly clamped.
                if (! isNumberWithin (value, field.range))
                    return bad;

                stored = field.range.wholeNumbers ? juce::String (value.getIntValue()) : value;
                return std::nullopt;
            }

            case FieldKind::oscAddress:
            case FieldKind::receiverList:
                break;
        }

        jassertfalse;   // a flag on a setting the bridge cannot read yet
        return bad;
    }
}

namespace BridgeArguments
{
Result parse (const juce::StringArray& arguments, const std::vector<PresetsFile::Entry>& presets)
{
    Result result;
    auto& parsed = result.parsed;
    juce::StringArray given;

    const auto fail = [&result] (const juce::String& text)
    {
        result.error = text;
        return result;
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto argument = arguments[i] == "-h" ? juce::String ("--help") : arguments[i];

        if (argument.startsWith ("-") && (! argument.startsWith ("--") || argument.length() == 2))
            return fail ("unknown option " + argument);

        if (! argument.startsWith ("--"))
            return fail ("\"" + argument + "\": not an option (the bridge takes options only)");

        const auto name = argument.substring (2).upToFirstOccurrenceOf ("=", false, false);
        const auto option = findOption (name);

        if (! option.has_value())
            return fail ("unknown option --" + name);

        const auto inlineValue = argument.containsChar ('=');

        if (! option->takesValue)
        {
            if (inlineValue)
                return fail (argument + ": --" + name + " takes no value");

            if (name == "save")              parsed.save = true;
            else if (name == "calibrate")    parsed.calibrate = true;
            else if (name == "list-ports")   parsed.listPorts = true;
            else if (name == "list-presets") parsed.listPresets = true;
            else                             parsed.help = true;

            continue;
        }

        // The value follows the option, or its "="; an option in its place means it was left out.
        juce::String value;

        if (inlineValue)
            value = argument.fromFirstOccurrenceOf ("=", false, false);
        else if (i + 1 < arguments.size() && ! arguments[i + 1].startsWith ("--"))
            value = arguments[++i];
        else
            return fail ("--" + name + " needs a value: " + option->value);

        const auto shown = (inlineValue ? argument : "--" + name + " " + (value.isEmpty() ? "\"\"" : value));

        if (given.contains (name))
            return fail (shown + (name == "input" ? ": a second input (the bridge runs one)"
                                                  : ": --" + name + " is given twice"));

        given.add (name);

        if (name == "settings")
        {
            if (value.isEmpty())
                return fail (shown + ": needs " + option->value);

            parsed.settingsPath = value;
        }
        else if (name == "input")
        {
            if (value.equalsIgnoreCase ("osc"))
            {
                parsed.give (ConfigFields::inputSource, EngineSettings::inputSourceText (EngineSettings::InputSource::osc));
            }
            else if (value.startsWithIgnoreCase ("serial:") && value.length() > 7)
            {
                parsed.give (ConfigFields::inputSource, EngineSettings::inputSourceText (EngineSettings::InputSource::serial));
                parsed.give (ConfigFields::serialPortName, value.substring (7));
            }
            else if (value.startsWithIgnoreCase ("serial"))
            {
                return fail (shown + ": name the port, as in serial:/dev/ttyACM0 (--list-ports lists them)");
            }
            else if (value.startsWithIgnoreCase ("midi:") && value.length() > 5)
            {
                parsed.give (ConfigFields::inputSource, EngineSettings::inputSourceText (EngineSettings::InputSource::midi));
                parsed.give (ConfigFields::midiDeviceName, value.substring (5));
            }
            else if (value.startsWithIgnoreCase ("midi"))
            {
                return fail (shown + ": name the MIDI device, as in \"midi:Head Tracker\" (--list-ports lists them)");
            }
            else
            {
                return fail (shown + ": not an input (osc, serial:NAME or midi:NAME)");
            }
        }
        else if (name == "preset")
        {
            const auto id = findPreset (value, presets);

            if (! id.has_value())
                return fail (shown + (presets.empty() ? juce::String (": there are no presets (presets.xml is missing or cannot be read)")
                                                      : juce::String (": no preset has that ID or name (--list-presets lists them)")));

            parsed.presetId = *id;
        }
        else
        {
            juce::String stored;

            if (const auto problem = readSetting (*option->field, value, stored); problem.has_value())
                return fail (shown + ": not " + option->value + *problem);

            parsed.give (*option->field, stored);
        }
    }

    if (parsed.save || parsed.calibrate)
    {
        const juce::String what (parsed.save ? "--save" : "--calibrate");

        if (parsed.listPorts || parsed.listPresets)
            return fail (what + " with " + juce::String (parsed.listPorts ? "--list-ports" : "--list-presets")
                         + ": a list only lists, nothing runs or is saved; give one or the other");
    }

    if (parsed.calibrate && parsed.isGiven (ConfigFields::mountingRotation))
        return fail ("--calibrate with --mounting: the calibration finds the mounting itself; give one or the other");

    for (const auto& rule : usedOnlyWith)
    {
        juce::String usedValue;
        readSetting (*rule.setting, rule.value, usedValue);

        if (parsed.isGiven (*rule.number) && parsed.isGiven (*rule.setting)
            && storedText (parsed.values, *rule.setting) != usedValue)
            return fail ("--" + juce::String (rule.number->flag.name) + " with --" + rule.setting->flag.name + " "
                         + optionWord (*rule.setting, storedText (parsed.values, *rule.setting)) + ": " + rule.why
                         + "; give one or the other");
    }

    return result;
}

bool Parsed::isGiven (const FieldSpec& field) const noexcept
{
    return given[fieldIndex (field)];
}

void Parsed::give (const FieldSpec& field, const juce::String& text)
{
    given[fieldIndex (field)] = true;
    readInto (values, field, text);
}

void applyTo (const Parsed& parsed, const PresetsFile& presets, ConfigValues& values)
{
    if (parsed.presetId > 0)
        presets.applyTo (parsed.presetId, values);

    values.forEachFieldWith (parsed.values, [&parsed] (const FieldSpec& field, auto& value, const auto& given)
    {
        if (parsed.isGiven (field))
            value = given;
    });

    for (const auto& rule : usedOnlyWith)
    {
        if (parsed.isGiven (*rule.number) && ! parsed.isGiven (*rule.setting))
        {
            juce::String usedValue;
            readSetting (*rule.setting, rule.value, usedValue);
            readInto (values, *rule.setting, usedValue);
        }
    }
}

juce::String usage (const juce::String& defaultSettingsFile)
{
    const auto port = juce::String (Session::firstStartTrackerPort());
    juce::String options;

    const auto add = [&] (const HelpEntry& entry)
    {
        if (entry.field != nullptr)
        {
            const auto& flag = entry.field->flag;
            options << helpLines ("--" + juce::String (flag.name) + " " + flag.valueName, ConfigFields::helpText (*entry.field));
            return;
        }

        options << helpLines (entry.shown, juce::String (entry.help).replace ("{port}", port)
                                                                    .replace ("{trackerPortFlag}", "--" + juce::String (ConfigFields::trackerPort.flag.name))
                                                                    .replace ("{settings}", defaultSettingsFile));
    };

    for (const auto& entry : helpBefore)
        add (entry);

    for (const auto* field : ConfigFields::all)
        if (field->flag.name != nullptr && ! isPlacedByTheBridge (*field))
            add ({ nullptr, nullptr, field });

    for (const auto& entry : helpAfter)
        add (entry);

    return "Usage: vantorel-bridge [options]\n"
           "\n"
           "Runs the head-tracker bridge without a window. It uses the configuration the\n"
           "Vantorel window saved and resumes the input saved there. Without a settings\n"
           "file it starts as the window's first start does (preset 1, host 127.0.0.1)\n"
           "and listens for OSC on UDP port " + port + ". The options below change this run\n"
           "only; --save keeps them. It prints a line for each change of the input's or\n"
           "the output's state and the rate every few seconds; Ctrl+C or SIGTERM stops it.\n"
           "\n"
           + options +
           "\n"
           "Exit status: 0 when stopped, after a list or a calibration kept, 1 when the\n"
           "settings file cannot be written, 2 for an argument it cannot use, 3 when a\n"
           "calibration is refused, not kept or stopped before its end.\n";
}
}
