#include "programs/headless/BridgeArguments.h"

#include "logic/config/EngineSettings.h"
#include "logic/input/TrackerAddresses.h"

namespace
{
    struct Option
    {
        const char* name;
        const char* value;   // what the value is, for messages; nullptr for a switch
    };

    constexpr Option options[] = {
        { "settings",     "a settings file" },
        { "input",        "osc, or serial:NAME" },
        { "preset",       "a preset's ID or name" },
        { "host",         "a host name or IP address" },
        { "port",         "a UDP port, 1 to 65535" },
        { "mounting",     "none, or a rotation \"w, x, y, z\"" },
        { "smoothing",    "off, light, medium, strong or custom" },
        { "smoothing-min-cutoff", "a cut-off in Hz, 0.001 to 1000" },
        { "smoothing-beta",       "a number, 0 to 1000" },
        { "drift-pull",   "on or off" },
        { "drift-window", "an angle in degrees, 1 to 90" },
        { "drift-time-constant",  "a time in seconds, 1 to 3600" },
        { "rate-limit",   "a number of sends a second, 0 (every sample) or more" },
        { "calibrate",    nullptr },
        { "save",         nullptr },
        { "list-ports",   nullptr },
        { "list-presets", nullptr },
        { "help",         nullptr },
    };

    const Option* findOption (const juce::String& name)
    {
        for (const auto& option : options)
            if (name == option.name)
                return &option;

        return nullptr;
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

    std::optional<int> readPort (const juce::String& text)
    {
        // Digits only: "9000x", "+9000" or " 9000" are typos, not ports.
        if (text.isEmpty() || text.length() > 5 || ! text.containsOnly ("0123456789"))
            return std::nullopt;

        const auto port = text.getIntValue();
        return port >= 1 && port <= 65535 ? std::optional<int> (port) : std::nullopt;
    }

    // Plain decimals ("60", "0.5", ".5"), as a user types them: a sign, an exponent,
    // "nan" or trailing letters are typos. The range bounds are included.
    bool isDecimalWithin (const juce::String& text, double lowest, double highest)
    {
        const auto digits = text.removeCharacters (".");

        if (digits.isEmpty() || text.length() > 20 || ! digits.containsOnly ("0123456789")
            || text.length() - digits.length() > 1)
            return false;

        const auto value = text.getDoubleValue();
        return value >= lowest && value <= highest;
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
        const auto* option = findOption (name);

        if (option == nullptr)
            return fail ("unknown option --" + name);

        const auto inlineValue = argument.containsChar ('=');

        if (option->value == nullptr)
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
        else if (name == "host")
        {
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
        else if (name == "mounting")
        {
            if (value.trim().equalsIgnoreCase ("none"))
            {
                parsed.mounting = juce::String();
            }
            else
            {
                // Kept as the program writes it, so a copied calibration reads back the same.
                const auto rotation = EngineSettings::readMounting (value);

                if (! rotation.has_value())
                    return fail (shown + ": not " + option->value + " (four numbers of a unit quaternion)");

                parsed.mounting = EngineSettings::mountingText (*rotation);
            }
        }
        else if (name == "smoothing")
        {
            const auto id = EngineSettings::smoothingItemTexts().indexOf (value.trim(), true) + 1;

            if (id <= 0)
                return fail (shown + ": not " + option->value);

            parsed.smoothing = id;
        }
        else if (name == "drift-pull")
        {
            if (! value.equalsIgnoreCase ("on") && ! value.equalsIgnoreCase ("off"))
                return fail (shown + ": not " + option->value);

            parsed.driftPull = value.equalsIgnoreCase ("on");
        }
        else
        {
            // The numbers: each within what its stage can use, so nothing is quietly clamped.
            struct Number
            {
                const char* name;
                double lowest, highest;
                juce::String Parsed::*field;
            };

            const Number numbers[] = {
                { "smoothing-min-cutoff", 0.001, 1000.0, &Parsed::smoothingMinCutoff },
                { "smoothing-beta",       0.0,   1000.0, &Parsed::smoothingBeta },
                { "drift-window",         1.0,   90.0,   &Parsed::driftWindow },
                { "drift-time-constant",  1.0,   3600.0, &Parsed::driftTimeConstant },
                { "rate-limit",           0.0,   1.0e9,  &Parsed::rateLimit },
            };

            for (const auto& number : numbers)
            {
                if (name != number.name)
                    continue;

                if (! isDecimalWithin (value, number.lowest, number.highest))
                    return fail (shown + ": not " + option->value);

                parsed.*number.field = value;
            }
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

    if (customOnly != nullptr && parsed.smoothing != 0 && parsed.smoothing != EngineSettings::smoothingCustomId)
        return fail (juce::String (customOnly) + " with --smoothing "
                     + EngineSettings::smoothingItemTexts()[parsed.smoothing - 1]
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

    if (parsed.smoothing > 0)
        values.smoothing = parsed.smoothing;
    else if (customNumbers)
        values.smoothing = EngineSettings::smoothingCustomId;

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
}

ConfigValues firstStartValues (const PresetsFile& presets)
{
    ConfigValues values;
    values.ipAddress = "127.0.0.1";
    presets.applyTo (1, values);
    values.inputSource = EngineSettings::inputSourceText (EngineSettings::InputSource::osc);
    return values;
}

juce::String usage (const juce::String& defaultSettingsFile)
{
    const auto port = juce::String (TrackerAddresses::port);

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
           "  --smoothing S        smooth the jitter of a tracker at rest: off, light,\n"
           "                       medium or strong (stronger: steadier at rest, a little\n"
           "                       more lag in slow motion), or custom with:\n"
           "  --smoothing-min-cutoff HZ\n"
           "                       custom's cut-off at rest, in Hz (0.001 to 1000)\n"
           "  --smoothing-beta B   custom's rise of the cut-off with speed (0 to 1000)\n"
           "  --drift-pull on|off  pull a creeping heading back to the front while the\n"
           "                       head is near it (for trackers without a magnetometer)\n"
           "  --drift-window DEG   near the front: within DEG degrees (1 to 90; 15)\n"
           "  --drift-time-constant SEC\n"
           "                       how slowly it pulls (1 to 3600 seconds; 60)\n"
           "  --rate-limit N       send the output at most N times a second, always the\n"
           "                       newest sample (0: every sample, as it comes)\n"
           "  --mounting none      forget the sensor's mounting (as the Options window's\n"
           "                       \"Clear\"); or give one as \"w, x, y, z\"\n"
           "  --calibrate          find how the sensor sits on the head (look ahead, nod),\n"
           "                       keep it in the settings file or not (y/n), and exit\n"
           "  --save               write the resulting configuration to the settings file:\n"
           "                       the next start, and the window, use it\n"
           "  --settings FILE      the settings file to use, instead of\n"
           "                       " + defaultSettingsFile + "\n"
           "  --list-ports         list the serial ports and exit\n"
           "  --list-presets       list the presets of presets.xml and exit\n"
           "  --help, -h           show this and exit\n"
           "\n"
           "Exit status: 0 when stopped, after a list or a calibration kept, 1 when the\n"
           "settings file cannot be written, 2 for an argument it cannot use, 3 when a\n"
           "calibration is refused, not kept or stopped before its end.\n";
}
}
