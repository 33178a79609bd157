#include "programs/headless/BridgeArguments.h"

#include "logic/config/EngineSettings.h"
#include "logic/input/TrackerAddresses.h"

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
        { "input",        "osc, or serial:NAME" },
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

    /** The texts a number option keeps as typed, by their setting. */
    const std::pair<const FieldSpec*, juce::String BridgeArguments::Parsed::*> numberTexts[] = {
        { &ConfigFields::smoothingMinCutoff, &BridgeArguments::Parsed::smoothingMinCutoff },
        { &ConfigFields::smoothingBeta,      &BridgeArguments::Parsed::smoothingBeta },
        { &ConfigFields::driftWindow,        &BridgeArguments::Parsed::driftWindow },
        { &ConfigFields::driftTimeConstant,  &BridgeArguments::Parsed::driftTimeConstant },
        { &ConfigFields::sendRateLimit,      &BridgeArguments::Parsed::rateLimit },
        { &ConfigFields::trackerPort,        &BridgeArguments::Parsed::trackerPort },
    };

    /** --help's entries in their order: the bridge's own (an option as shown and
        its help), or a setting's (from its description).
    */
    struct HelpEntry
    {
        const char* shown;
        const char* help;
        const FieldSpec* field;
    };

    const HelpEntry helpEntries[] = {
        { "--input osc",         "listen for the tracker on UDP port {port} (OSC, opentrack)", nullptr },
        { "--input serial:NAME", "read the tracker from serial port NAME (--list-ports);\nwaited for while it is not there",
          nullptr },
        { "--preset N",          "send what preset N of presets.xml sends, N being its ID\nor its name (--list-presets);"
                                 " its port too, unless --port", nullptr },
        { nullptr, nullptr, &ConfigFields::ipAddress },
        { nullptr, nullptr, &ConfigFields::portNumber },
        { nullptr, nullptr, &ConfigFields::smoothing },
        { nullptr, nullptr, &ConfigFields::smoothingMinCutoff },
        { nullptr, nullptr, &ConfigFields::smoothingBeta },
        { nullptr, nullptr, &ConfigFields::driftPull },
        { nullptr, nullptr, &ConfigFields::driftWindow },
        { nullptr, nullptr, &ConfigFields::driftTimeConstant },
        { nullptr, nullptr, &ConfigFields::sendRateLimit },
        { nullptr, nullptr, &ConfigFields::trackerPort },
        { nullptr, nullptr, &ConfigFields::trackerListenOn },
        { nullptr, nullptr, &ConfigFields::trackerFrom },
        { nullptr, nullptr, &ConfigFields::mountingRotation },
        { "--calibrate",         "find how the sensor sits on the head (look ahead, nod),\nkeep it in the settings file"
                                 " or not (y/n), and exit", nullptr },
        { "--save",              "write the resulting configuration to the settings file:\nthe next start, and the window,"
                                 " use it", nullptr },
        { "--settings FILE",     "the settings file to use, instead of\n{settings}", nullptr },
        { "--list-ports",        "list the serial ports and exit", nullptr },
        { "--list-presets",      "list the presets of presets.xml and exit", nullptr },
        { "--help, -h",          "show this and exit", nullptr },
    };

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
    /** Reads a setting's option into parsed: none when it is good, or what to add to
        the error after "not " and the value's words.
    */
    std::optional<juce::String> readSetting (const FieldSpec& field, const juce::String& value,
                                             BridgeArguments::Parsed& parsed)
    {
        const auto bad = std::optional<juce::String> (juce::String());

        if (&field == &ConfigFields::ipAddress)
        {
            if (value.trim().isEmpty() || value.containsAnyOf (" \t\r\n"))
                return bad;

            parsed.host = value;
            return std::nullopt;
        }

        switch (field.kind)
        {
            case FieldKind::rotation:
            {
                if (value.trim().equalsIgnoreCase ("none"))
                {
                    parsed.mounting = juce::String();
                    return std::nullopt;
                }

                // Kept as the program writes it, so a copied calibration reads back the same.
                const auto rotation = EngineSettings::readMounting (value);

                if (! rotation.has_value())
                    return juce::String (" (four numbers of a unit quaternion)");

                parsed.mounting = EngineSettings::mountingText (*rotation);
                return std::nullopt;
            }

            case FieldKind::itemId:
            {
                const auto id = ConfigFields::findChoice (field, value.trim());

                if (id <= 0)
                    return bad;

                if (&field == &ConfigFields::trackerListenOn)
                    parsed.trackerListenOn = (TrackerListenOn) id;
                else
                    parsed.smoothing = (SmoothingStrength) id;

                return std::nullopt;
            }

            case FieldKind::flag:
            {
                if (! value.equalsIgnoreCase ("on") && ! value.equalsIgnoreCase ("off"))
                    return bad;

                parsed.driftPull = value.equalsIgnoreCase ("on");
                return std::nullopt;
            }

            case FieldKind::number:
            {
                // Each within what its stage can use, so nothing is quietly clamped.
                if (! isNumberWithin (value, field.range))
                    return bad;

                if (&field == &ConfigFields::portNumber)
                    parsed.port = value.getIntValue();

                for (const auto& [numberField, text] : numberTexts)
                    if (numberField == &field)
                        parsed.*text = value;

                return std::nullopt;
            }

            case FieldKind::text:
                if (field.check != nullptr)
                {
                    if (const auto problem = field.check (value); problem.isNotEmpty())
                        return " (" + problem + ")";

                    if (&field == &ConfigFields::trackerFrom)
                    {
                        parsed.trackerFrom = value.trim();
                        return std::nullopt;
                    }
                }

                break;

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
                parsed.inputSource = EngineSettings::inputSourceText (EngineSettings::InputSource::osc);
            }
            else if (value.startsWithIgnoreCase ("serial:") && value.length() > 7)
            {
                parsed.inputSource = EngineSettings::inputSourceText (EngineSettings::InputSource::serial);
                parsed.serialPortName = value.substring (7);
            }
            else if (value.startsWithIgnoreCase ("serial"))
            {
                return fail (shown + ": name the port, as in serial:/dev/ttyACM0 (--list-ports lists them)");
            }
            else
            {
                return fail (shown + ": not an input (osc, or serial:NAME)");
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
            const auto problem = readSetting (*option->field, value, parsed);

            if (problem.has_value())
                return fail (shown + ": not " + option->value + *problem);
        }
    }

    if (parsed.save || parsed.calibrate)
    {
        const juce::String what (parsed.save ? "--save" : "--calibrate");

        if (parsed.listPorts || parsed.listPresets)
            return fail (what + " with " + juce::String (parsed.listPorts ? "--list-ports" : "--list-presets")
                         + ": a list only lists, nothing runs or is saved; give one or the other");
    }

    if (parsed.calibrate && parsed.mounting.has_value())
        return fail ("--calibrate with --mounting: the calibration finds the mounting itself; give one or the other");

    const auto customOnly = parsed.smoothingMinCutoff.isNotEmpty() ? "--smoothing-min-cutoff"
                          : parsed.smoothingBeta.isNotEmpty()      ? "--smoothing-beta" : nullptr;

    if (customOnly != nullptr && parsed.smoothing.has_value() && *parsed.smoothing != SmoothingStrength::custom)
        return fail (juce::String (customOnly) + " with --smoothing "
                     + ConfigFields::choiceName (ConfigFields::smoothing, (int) *parsed.smoothing)
                     + ": its number is used by --smoothing custom only; give one or the other");

    const auto driftOnly = parsed.driftWindow.isNotEmpty()       ? "--drift-window"
                         : parsed.driftTimeConstant.isNotEmpty() ? "--drift-time-constant" : nullptr;

    if (driftOnly != nullptr && parsed.driftPull == false)
        return fail (juce::String (driftOnly) + " with --drift-pull off: its number is used only while the pull is on;"
                                                " give one or the other");

    return result;
}

void applyTo (const Parsed& parsed, const PresetsFile& presets, ConfigValues& values)
{
    if (parsed.presetId > 0)
        presets.applyTo (parsed.presetId, values);

    if (parsed.host.has_value())
        values.ipAddress = *parsed.host;

    if (parsed.port > 0)
        values.portNumber = juce::String (parsed.port);

    if (parsed.inputSource.isNotEmpty())
    {
        values.inputSource = parsed.inputSource;

        if (parsed.serialPortName.isNotEmpty())
            values.serialPortName = parsed.serialPortName;
    }

    if (parsed.mounting.has_value())
        values.mountingRotation = *parsed.mounting;

    const auto customNumbers = parsed.smoothingMinCutoff.isNotEmpty() || parsed.smoothingBeta.isNotEmpty();

    if (parsed.smoothing.has_value())
        values.smoothing = *parsed.smoothing;
    else if (customNumbers)
        values.smoothing = SmoothingStrength::custom;

    if (parsed.smoothingMinCutoff.isNotEmpty())
        values.smoothingMinCutoff = parsed.smoothingMinCutoff;

    if (parsed.smoothingBeta.isNotEmpty())
        values.smoothingBeta = parsed.smoothingBeta;

    if (parsed.driftPull.has_value())
        values.driftPull = *parsed.driftPull;
    else if (parsed.driftWindow.isNotEmpty() || parsed.driftTimeConstant.isNotEmpty())
        values.driftPull = true;

    if (parsed.driftWindow.isNotEmpty())
        values.driftWindow = parsed.driftWindow;

    if (parsed.driftTimeConstant.isNotEmpty())
        values.driftTimeConstant = parsed.driftTimeConstant;

    if (parsed.rateLimit.isNotEmpty())
        values.sendRateLimit = parsed.rateLimit;

    if (parsed.trackerPort.isNotEmpty())
        values.trackerPort = parsed.trackerPort;

    if (parsed.trackerListenOn.has_value())
        values.trackerListenOn = *parsed.trackerListenOn;

    if (parsed.trackerFrom.has_value())
        values.trackerFrom = *parsed.trackerFrom;
}

ConfigValues firstStartValues (const PresetsFile& presets)
{
    auto values = presets.firstStartValues();
    values.inputSource = EngineSettings::inputSourceText (EngineSettings::InputSource::osc);
    return values;
}

juce::String usage (const juce::String& defaultSettingsFile)
{
    const auto port = juce::String (TrackerAddresses::port);
    juce::String options;

    for (const auto& entry : helpEntries)
    {
        if (entry.field != nullptr)
        {
            const auto& flag = entry.field->flag;
            options << helpLines ("--" + juce::String (flag.name) + " " + flag.valueName, ConfigFields::helpText (*entry.field));
            continue;
        }

        options << helpLines (entry.shown, juce::String (entry.help).replace ("{port}", port)
                                                                    .replace ("{settings}", defaultSettingsFile));
    }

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
