/*
 * Turns the bridge's command line into a checked set of choices, then lays those choices over a
 * configuration. Parsing walks the arguments once, looks each name up in a table, and stops at the
 * first one it cannot use with a message quoting what was typed. Nothing is applied while parsing:
 * the choices sit in a plain result, and a separate step writes the ones that were given over
 * values loaded elsewhere. The configuration for a first start and the help text are built here
 * too.
 */
#include "headless/BridgeArguments.h"

#include "config/EngineSettings.h"
#include "engine/OscFormat.h"

namespace
{
    // The value text does two jobs: it completes messages such as "needs a value: a UDP port, 1 to
    // 65535", and being null it tells parse that nothing follows the name.
    struct Option
    {
        const char* name;
        const char* value;   // what the value is, for messages; nullptr for a switch
    };

    // A name added here also needs its branch in parse. Without one, a new switch would end in the
    // final else and act as --help, and a new option with a value would be accepted and do
    // nothing.
    constexpr Option options[] = {
        { "settings",     "a settings file" },
        { "input",        "osc, or serial:NAME" },
        { "preset",       "a preset's ID or name" },
        { "host",         "a host name or IP address" },
        { "port",         "a UDP port, 1 to 65535" },
        { "save",         nullptr },
        { "list-ports",   nullptr },
        { "list-presets", nullptr },
        { "help",         nullptr },
    };

    // The match is exact and case-sensitive, so "Port" is unknown. The pointer refers into the
    // static table and stays valid.
    const Option* findOption (const juce::String& name)
    {
        for (const auto& option : options)
            if (name == option.name)
                return &option;

        return nullptr;
    }

    // At most nine digits are taken as a number, since 999999999 still fits an int. Digits that
    // match no ID go on to the name search, so a preset named "2024" is found by name when no ID
    // is 2024. Of several equal names the first entry wins.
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

    std::optional<int> readPort (const juce::String& text)
    {
        // Digits only: "9000x", "+9000" or " 9000" are typos, not ports.
        if (text.isEmpty() || text.length() > 5 || ! text.containsOnly ("0123456789"))
            return std::nullopt;

        // Five digits cannot overflow, so the range test sees the real number: "65536" and "0" are
        // refused, while "00080" gives 80.
        const auto port = text.getIntValue();
        return port >= 1 && port <= 65535 ? std::optional<int> (port) : std::nullopt;
    }
}

namespace BridgeArguments
{
// The presets must be loaded before this runs, because --preset is resolved to an ID here and not
// when the choices are applied.
Result parse (const juce::StringArray& arguments, const std::vector<PresetsFile::Entry>& presets)
{
    Result result;
    auto& parsed = result.parsed;
    juce::StringArray given;

    // Returns a copy of the result with the error set. Options read before the failure are still
    // in it, so a caller has to look at the error first.
    const auto fail = [&result] (const juce::String& text)
    {
        result.error = text;
        return result;
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto argument = arguments[i] == "-h" ? juce::String ("--help") : arguments[i];

        // Apart from -h, rewritten above, a single dash is refused, and so is a bare "--", which
        // has no name after it.
        if (argument.startsWith ("-") && (! argument.startsWith ("--") || argument.length() == 2))
            return fail ("unknown option " + argument);

        if (! argument.startsWith ("--"))
            return fail ("\"" + argument + "\": not an option (the bridge takes options only)");

        // Cut at the first "=" only: "--settings=a=b" gives the name "settings" and, further down,
        // the value "a=b". Without "=" the whole rest is the name.
        const auto name = argument.substring (2).upToFirstOccurrenceOf ("=", false, false);
        const auto* option = findOption (name);

        if (option == nullptr)
            return fail ("unknown option --" + name);

        const auto inlineValue = argument.containsChar ('=');

        if (option->value == nullptr)
        {
            if (inlineValue)
                return fail (argument + ": --" + name + " takes no value");

            if (name == "save")              parsed.save = true;
            else if (name == "list-ports")   parsed.listPorts = true;
            else if (name == "list-presets") parsed.listPresets = true;
            else                             parsed.help = true;

            // Switches skip the check for repeats below, so giving --save twice is the same as
            // giving it once.
            continue;
        }

        // The value follows the option, or its "="; an option in its place means it was left out.
        juce::String value;

        // The "=" form takes what follows as it is, even nothing or a text starting with "--". The
        // separate form steps i past the value, so the loop does not read it again as an option.
        if (inlineValue)
            value = argument.fromFirstOccurrenceOf ("=", false, false);
        else if (i + 1 < arguments.size() && ! arguments[i + 1].startsWith ("--"))
            value = arguments[++i];
        else
            return fail ("--" + name + " needs a value: " + option->value);

        const auto shown = (inlineValue ? argument : "--" + name + " " + (value.isEmpty() ? "\"\"" : value));

        // Names are compared, not spellings, so "--port=9000 --port 9001" is refused as well.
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
            // "serial:" is seven characters long, so a longer text has a port name after it:
            // "serial:COM3" gives "COM3". A bare "serial" or "serial:" falls to the next branch,
            // which asks for the name.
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
        else if (name == "host")
        {
            // Blanks are refused anywhere in the host, not just around it; whether the name
            // resolves is not looked at here.
            if (value.trim().isEmpty() || value.containsAnyOf (" \t\r\n"))
                return fail (shown + ": not " + option->value);

            parsed.host = value;
        }
        else if (name == "port")
        {
            const auto port = readPort (value);

            if (! port.has_value())
                return fail (shown + ": not " + option->value);

            parsed.port = *port;
        }
    }

    // Checked after the loop because the options may come in either order. With both lists given,
    // the message names --list-ports.
    if (parsed.save && (parsed.listPorts || parsed.listPresets))
        return fail ("--save with " + juce::String (parsed.listPorts ? "--list-ports" : "--list-presets")
                     + ": a list only lists, nothing runs or is saved; give one or the other");

    return result;
}

// The order decides who wins: the preset goes first, so a host or port given beside it replaces
// what the preset set. Options left out leave the loaded values as they were.
void applyTo (const Parsed& parsed, const PresetsFile& presets, ConfigValues& values)
{
    if (parsed.presetId > 0)
        presets.applyTo (parsed.presetId, values);

    if (parsed.host.has_value())
        values.ipAddress = *parsed.host;

    // readPort gives nothing below 1, so 0 is free to mean that no port was given.
    if (parsed.port > 0)
        values.portNumber = juce::String (parsed.port);

    if (parsed.inputSource.isNotEmpty())
    {
        values.inputSource = parsed.inputSource;

        // With --input osc there is no port name, and the saved one is kept instead of being
        // cleared.
        if (parsed.serialPortName.isNotEmpty())
            values.serialPortName = parsed.serialPortName;
    }
}

// The input source is set after the preset is applied, so it is OSC whatever the preset holds.
ConfigValues firstStartValues (const PresetsFile& presets)
{
    ConfigValues values;
    values.ipAddress = "127.0.0.1";
    presets.applyTo (1, values);
    values.inputSource = EngineSettings::inputSourceText (EngineSettings::InputSource::osc);
    return values;
}

// The UDP port comes from the engine's constant, so the help follows a change of it. The text ends
// with its own line end, and its exit statuses have to match what main returns.
juce::String usage (const juce::String& defaultSettingsFile)
{
    const auto port = juce::String (OscFormat::trackerPort);

    return "Usage: vantorel-bridge [options]\n"
           "\n"
           "Runs the head-tracker bridge without a window. It uses the configuration the\n"
           "Vantorel window saved and resumes the input saved there. Without a settings\n"
           "file it starts as the window's first start does (preset 1, host 127.0.0.1)\n"
           "and listens for OSC on UDP port " + port + ". The options below change this run\n"
           "only; --save keeps them. It prints a line for each change of the input's or\n"
           "the output's state and the rate every few seconds; Ctrl+C or SIGTERM stops it.\n"
           "\n"
           "  --input osc          listen for the tracker on UDP port " + port + " (OSC, opentrack)\n"
           "  --input serial:NAME  read the tracker from serial port NAME (--list-ports);\n"
           "                       waited for while it is not there\n"
           "  --preset N           send what preset N of presets.xml sends, N being its ID\n"
           "                       or its name (--list-presets); its port too, unless --port\n"
           "  --host HOST          send to this host name or IP address\n"
           "  --port PORT          send to this UDP port (1 to 65535)\n"
           "  --save               write the resulting configuration to the settings file:\n"
           "                       the next start, and the window, use it\n"
           "  --settings FILE      the settings file to use, instead of\n"
           "                       " + defaultSettingsFile + "\n"
           "  --list-ports         list the serial ports and exit\n"
           "  --list-presets       list the presets of presets.xml and exit\n"
           "  --help, -h           show this and exit\n"
           "\n"
           "Exit status: 0 when stopped or after a list, 1 when --save cannot write the\n"
           "settings file, 2 for an argument it cannot use.\n";
}
}
