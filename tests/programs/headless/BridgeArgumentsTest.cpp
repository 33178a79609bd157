#include "programs/headless/BridgeArguments.h"
#include "engine/session/Session.h"
#include "logic/config/EngineSettings.h"

#include <gtest/gtest.h>

namespace
{
const std::vector<PresetsFile::Entry> presets { { 1, "IEM SceneRotator (quaternion)" },
                                                { 3, "SPARTA rotator (yaw, pitch, roll)" },
                                                { 12, "7" } };

juce::StringArray split (const char* text)
{
    // '|' separates the arguments, so that an argument may hold a space or be empty.
    juce::StringArray arguments;

    if (*text != 0)
        arguments.addTokens (text, "|", "");

    return arguments;
}

/** What a command line asks for, as the cases below name it; empty or 0: not asked for. */
struct Asked
{
    juce::String settingsPath;
    juce::String inputSource;
    juce::String serialPortName;
    juce::String midiDeviceName;
    int presetId = 0;
    std::optional<juce::String> host;
    int port = 0;
    bool save = false;
    bool listPorts = false;
    bool listPresets = false;
    bool help = false;

    static Asked from (const BridgeArguments::Parsed& p)
    {
        const auto given = [&p] (const FieldSpec& field, const juce::String& value)
        {
            return p.isGiven (field) ? value : juce::String();
        };

        Asked a;
        a.settingsPath = p.settingsPath;
        a.inputSource = given (ConfigFields::inputSource, p.values.inputSource);
        a.serialPortName = given (ConfigFields::serialPortName, p.values.serialPortName);
        a.midiDeviceName = given (ConfigFields::midiDeviceName, p.values.midiDeviceName);
        a.presetId = p.presetId;

        if (p.isGiven (ConfigFields::ipAddress))
            a.host = p.values.ipAddress;

        a.port = given (ConfigFields::portNumber, p.values.portNumber).getIntValue();
        a.save = p.save;
        a.listPorts = p.listPorts;
        a.listPresets = p.listPresets;
        a.help = p.help;
        return a;
    }
};

struct Good
{
    const char* arguments;
    Asked expected;
};

Asked make (const std::function<void (Asked&)>& change)
{
    Asked asked;
    change (asked);
    return asked;
}
} // namespace

TEST (BridgeArguments, WellFormedCommandLinesGiveWhatTheyAskFor)
{
    using P = Asked;
    const Good cases[] = {
        { "", P() },
        { "--input|osc", make ([] (P& p) { p.inputSource = "osc"; }) },
        { "--input=OSC", make ([] (P& p) { p.inputSource = "osc"; }) },
        { "--input|serial:/dev/ttyACM0", make ([] (P& p) { p.inputSource = "serial"; p.serialPortName = "/dev/ttyACM0"; }) },
        { "--input=serial:/dev/serial/by-id/usb-Board_1-if00",
          make ([] (P& p) { p.inputSource = "serial"; p.serialPortName = "/dev/serial/by-id/usb-Board_1-if00"; }) },
        { "--input|midi:Head Tracker", make ([] (P& p) { p.inputSource = "midi"; p.midiDeviceName = "Head Tracker"; }) },
        { "--input=MIDI:MrHeadTracker MIDI 1", make ([] (P& p) { p.inputSource = "midi"; p.midiDeviceName = "MrHeadTracker MIDI 1"; }) },
        { "--preset|3", make ([] (P& p) { p.presetId = 3; }) },
        { "--preset|sparta rotator (yaw, pitch, roll)", make ([] (P& p) { p.presetId = 3; }) },
        { "--preset=IEM SceneRotator (quaternion)", make ([] (P& p) { p.presetId = 1; }) },
        { "--preset|7", make ([] (P& p) { p.presetId = 12; }) },   // no ID 7: the preset named "7"
        { "--preset|12", make ([] (P& p) { p.presetId = 12; }) },
        { "--host|studio-mac.local", make ([] (P& p) { p.host = "studio-mac.local"; }) },
        { "--host=192.168.1.20", make ([] (P& p) { p.host = "192.168.1.20"; }) },
        { "--port|1", make ([] (P& p) { p.port = 1; }) },
        { "--port=65535", make ([] (P& p) { p.port = 65535; }) },
        { "--settings|my.conf", make ([] (P& p) { p.settingsPath = "my.conf"; }) },
        { "--settings=/etc/vantorel.conf", make ([] (P& p) { p.settingsPath = "/etc/vantorel.conf"; }) },
        { "--save|--save", make ([] (P& p) { p.save = true; }) },
        { "--list-ports", make ([] (P& p) { p.listPorts = true; }) },
        { "--list-presets|--list-ports", make ([] (P& p) { p.listPresets = true; p.listPorts = true; }) },
        { "-h", make ([] (P& p) { p.help = true; }) },
        { "--help|--port|9000", make ([] (P& p) { p.help = true; p.port = 9000; }) },
        { "--input|serial:COM7|--preset|1|--host|10.0.0.5|--port|9000|--save",
          make ([] (P& p) { p.inputSource = "serial"; p.serialPortName = "COM7"; p.presetId = 1;
                            p.host = "10.0.0.5"; p.port = 9000; p.save = true; }) },
    };

    for (const auto& c : cases)
    {
        const auto result = BridgeArguments::parse (split (c.arguments), presets);
        const auto p = Asked::from (result.parsed);
        const auto& e = c.expected;
        SCOPED_TRACE (c.arguments);

        ASSERT_TRUE (result.ok()) << result.error;
        EXPECT_EQ (p.settingsPath, e.settingsPath);
        EXPECT_EQ (p.inputSource, e.inputSource);
        EXPECT_EQ (p.serialPortName, e.serialPortName);
        EXPECT_EQ (p.midiDeviceName, e.midiDeviceName);
        EXPECT_EQ (p.presetId, e.presetId);
        EXPECT_EQ (p.host, e.host);
        EXPECT_EQ (p.port, e.port);
        EXPECT_EQ (p.save, e.save);
        EXPECT_EQ (p.listPorts, e.listPorts);
        EXPECT_EQ (p.listPresets, e.listPresets);
        EXPECT_EQ (p.help, e.help);
    }
}

TEST (BridgeArguments, EachBadArgumentIsNamedInTheError)
{
    // The arguments, and a text the error must hold: the argument as typed, so a
    // user finds it in a long line.
    const std::pair<const char*, const char*> cases[] = {
        { "--verbose",                          "unknown option --verbose" },
        { "--verbose=1",                        "unknown option --verbose" },
        { "-p|9000",                            "unknown option -p" },
        { "--",                                 "unknown option --" },
        { "9000",                               "\"9000\": not an option" },
        { "--port",                             "--port needs a value" },
        { "--port|--save",                      "--port needs a value" },
        { "--port|0",                           "--port 0: not a UDP port" },
        { "--port|65536",                       "--port 65536: not a UDP port" },
        { "--port|-1",                          "--port -1: not a UDP port" },
        { "--port=-1",                          "--port=-1: not a UDP port" },
        { "--port|9000x",                       "--port 9000x: not a UDP port" },
        { "--port| 9000",                       "--port  9000: not a UDP port" },
        { "--port|99999999999",                 "--port 99999999999: not a UDP port" },
        { "--port=",                            "--port=: not a UDP port" },
        { "--port|9000|--port|9001",            "--port 9001: --port is given twice" },
        { "--host",                             "--host needs a value" },
        { "--host|",                            "--host \"\": not a host name" },
        { "--host=",                            "--host=: not a host name" },
        { "--host|   ",                         "--host    : not a host name" },
        { "--host|studio mac",                  "--host studio mac: not a host name" },
        { "--preset|9",                         "--preset 9: no preset has that ID or name" },
        { "--preset|SPARTA",                    "--preset SPARTA: no preset has that ID or name" },
        { "--preset",                           "--preset needs a value" },
        { "--input|midi",                       "--input midi: name the MIDI device, as in \"midi:Head Tracker\"" },
        { "--input|midi:",                      "--input midi:: name the MIDI device" },
        { "--input|usb",                        "--input usb: not an input (osc, serial:NAME or midi:NAME)" },
        { "--input|osc|--input|midi:HT",        "--input midi:HT: a second input" },
        { "--input|serial",                     "--input serial: name the port" },
        { "--input|serial:",                    "--input serial:: name the port" },
        { "--input",                            "--input needs a value" },
        { "--input|osc|--input|serial:COM3",    "--input serial:COM3: a second input" },
        { "--input|osc|--input|osc",            "--input osc: a second input" },
        { "--settings",                         "--settings needs a value" },
        { "--settings=",                        "--settings=: needs a settings file" },
        { "--save=yes",                         "--save=yes: --save takes no value" },
        { "--help=1",                           "--help=1: --help takes no value" },
        { "--list-ports|--save",                "--save with --list-ports" },
        { "--port|9000|--bogus|--help",         "unknown option --bogus" },
        { "--smoothing|soft",                   "--smoothing soft: not off, light, medium, strong or custom" },
        { "--smoothing",                        "--smoothing needs a value" },
        { "--smoothing-min-cutoff|0",           "--smoothing-min-cutoff 0: not a cut-off in Hz, 0.001 to 1000" },
        { "--smoothing-min-cutoff|1001",        "--smoothing-min-cutoff 1001: not a cut-off in Hz" },
        { "--smoothing-beta|-0.1",              "--smoothing-beta -0.1: not a number, 0 to 1000" },
        { "--smoothing-beta=0.1.2",             "--smoothing-beta=0.1.2: not a number" },
        { "--smoothing-beta|0.01|--smoothing|medium", "--smoothing-beta with --smoothing medium" },
        { "--smoothing|off|--smoothing-min-cutoff|1", "--smoothing-min-cutoff with --smoothing off" },
        { "--drift-pull|yes",                   "--drift-pull yes: not on or off" },
        { "--drift-window|0.5",                 "--drift-window 0.5: not an angle in degrees, 1 to 90" },
        { "--drift-window|91",                  "--drift-window 91: not an angle in degrees" },
        { "--drift-time-constant|3601",         "--drift-time-constant 3601: not a time in seconds, 1 to 3600" },
        { "--drift-time-constant|1m",           "--drift-time-constant 1m: not a time in seconds" },
        { "--drift-pull|off|--drift-window|20", "--drift-window with --drift-pull off" },
        { "--rate-limit|-1",                    "--rate-limit -1: not a number of sends a second" },
        { "--rate-limit|nan",                   "--rate-limit nan: not a number of sends a second" },
        { "--rate-limit|60|--rate-limit|30",    "--rate-limit 30: --rate-limit is given twice" },
        { "--prediction|101",                   "--prediction 101: not a time in milliseconds, 0 to 100" },
        { "--prediction|-5",                    "--prediction -5: not a time in milliseconds, 0 to 100" },
        { "--prediction|40ms",                  "--prediction 40ms: not a time in milliseconds" },
        { "--mounting|1, 2, 3",                 "--mounting 1, 2, 3: not none, or a rotation" },
        { "--mounting|2, 0, 0, 0",              "--mounting 2, 0, 0, 0: not none, or a rotation" },
        { "--calibrate=yes",                    "--calibrate=yes: --calibrate takes no value" },
        { "--calibrate|--list-presets",         "--calibrate with --list-presets" },
        { "--calibrate|--mounting|none",        "--calibrate with --mounting" },
    };

    for (const auto& [arguments, error] : cases)
    {
        const auto result = BridgeArguments::parse (split (arguments), presets);
        EXPECT_TRUE (result.error.contains (error)) << arguments << " gave: \"" << result.error << "\"";
    }
}

TEST (BridgeArguments, APresetNeedsPresetsToChooseFrom)
{
    const auto result = BridgeArguments::parse (split ("--preset|1"), {});
    EXPECT_TRUE (result.error.contains ("--preset 1: there are no presets")) << result.error;
}

TEST (BridgeArguments, TheSetUpGoesOverTheSettingsAsTheWindowWouldApplyIt)
{
    PresetsFile file;
    const auto xml = juce::File::createTempFile (".xml");
    ASSERT_TRUE (xml.replaceWithText (R"(<presets><preset ID="1" name="One" rollOscActive="1" rollOscAddress="/one/roll" portNumber="8000"/>)"
                                      R"(<preset ID="2" name="Two" yawOscActive="1" yawOscAddress="/two/yaw" portNumber="9000"/></presets>)"));
    ASSERT_EQ (file.loadFile (xml), PresetsFile::Status::loaded);
    xml.deleteFile();

    // A first start: the window's (host, preset 1), and OSC input, the one that needs no set-up.
    const auto first = Session::firstStartValues (file, EngineSettings::InputSource::osc);
    EXPECT_EQ (first.ipAddress, "127.0.0.1");
    EXPECT_TRUE (first.rollOscActive);
    EXPECT_EQ (first.rollOscAddress, "/one/roll");
    EXPECT_EQ (first.portNumber, "8000");
    EXPECT_EQ (EngineSettings::readInputSource (first.inputSource), EngineSettings::InputSource::osc);

    // The preset goes first, so --port wins over its port; host and input are the options'.
    auto values = first;
    values.serialPortName = "/dev/ttyUSB0";
    const auto parsed = BridgeArguments::parse (split ("--port|9100|--preset|Two|--host|mixer|--input|serial:/dev/ttyACM1"),
                                                file.getEntries());
    ASSERT_TRUE (parsed.ok()) << parsed.error;
    BridgeArguments::applyTo (parsed.parsed, file, values);

    EXPECT_FALSE (values.rollOscActive);
    EXPECT_TRUE (values.yawOscActive);
    EXPECT_EQ (values.yawOscAddress, "/two/yaw");
    EXPECT_EQ (values.portNumber, "9100");
    EXPECT_EQ (values.ipAddress, "mixer");
    EXPECT_EQ (values.inputSource, "serial");
    EXPECT_EQ (values.serialPortName, "/dev/ttyACM1");

    // No options: the settings as they are.
    auto untouched = values;
    BridgeArguments::applyTo (BridgeArguments::parse ({}, file.getEntries()).parsed, file, untouched);
    EXPECT_EQ (untouched, values);

    // Without presets.xml a first start is the table's values with host and input.
    const auto bare = Session::firstStartValues (PresetsFile(), EngineSettings::InputSource::osc);
    ConfigValues expected;
    expected.ipAddress = "127.0.0.1";
    expected.inputSource = "osc";
    EXPECT_EQ (bare, expected);
}

TEST (BridgeArguments, MotionFlagsGoOverTheSettingsAndANumberGivenIsUsed)
{
    // Settings with every stage set otherwise, so each flag's effect shows.
    ConfigValues stored;
    stored.mountingRotation = "0, 1, 0, 0";
    stored.smoothing = SmoothingStrength::medium;
    stored.smoothingMinCutoff = "0.2";
    stored.driftPull = true;
    stored.driftWindow = "20";
    stored.sendRateLimit = "50";

    struct Case
    {
        const char* arguments;
        std::function<void (ConfigValues&)> expected;   // applied to stored
    };

    const Case cases[] = {
        { "", [] (ConfigValues&) {} },
        { "--mounting|none", [] (ConfigValues& v) { v.mountingRotation = ""; } },
        { "--mounting=NONE", [] (ConfigValues& v) { v.mountingRotation = ""; } },
        // Written as the program writes a rotation: unit length, nine decimals.
        { "--mounting| 0.7071068 , 0.7071068, 0, 0",
          [] (ConfigValues& v) { v.mountingRotation = "0.707106781, 0.707106781, 0, 0"; } },
        { "--smoothing|off", [] (ConfigValues& v) { v.smoothing = SmoothingStrength::off; } },
        { "--smoothing|Light", [] (ConfigValues& v) { v.smoothing = SmoothingStrength::light; } },
        { "--smoothing=strong", [] (ConfigValues& v) { v.smoothing = SmoothingStrength::strong; } },
        { "--smoothing|custom", [] (ConfigValues& v) { v.smoothing = SmoothingStrength::custom; } },
        { "--smoothing|custom|--smoothing-beta|0.02", [] (ConfigValues& v) { v.smoothing = SmoothingStrength::custom; v.smoothingBeta = "0.02"; } },
        { "--smoothing-min-cutoff|.5", [] (ConfigValues& v) { v.smoothing = SmoothingStrength::custom; v.smoothingMinCutoff = ".5"; } },
        { "--smoothing-beta|0", [] (ConfigValues& v) { v.smoothing = SmoothingStrength::custom; v.smoothingBeta = "0"; } },
        { "--drift-pull|off", [] (ConfigValues& v) { v.driftPull = false; } },
        { "--drift-pull|ON", [] (ConfigValues&) {} },
        { "--drift-window|1|--drift-time-constant|3600",
          [] (ConfigValues& v) { v.driftWindow = "1"; v.driftTimeConstant = "3600"; } },
        { "--rate-limit|0", [] (ConfigValues& v) { v.sendRateLimit = "0"; } },
        { "--rate-limit=120.5", [] (ConfigValues& v) { v.sendRateLimit = "120.5"; } },
        { "--prediction|40", [] (ConfigValues& v) { v.prediction = "40"; } },
        { "--prediction=0", [] (ConfigValues& v) { v.prediction = "0"; } },
        { "--calibrate", [] (ConfigValues&) {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments);
        const auto result = BridgeArguments::parse (split (c.arguments), presets);
        ASSERT_TRUE (result.ok()) << result.error;
        EXPECT_EQ (result.parsed.calibrate, juce::String (c.arguments) == "--calibrate");

        auto values = stored;
        BridgeArguments::applyTo (result.parsed, PresetsFile(), values);
        auto expected = stored;
        c.expected (expected);
        EXPECT_EQ (values, expected) << values.mountingRotation;
    }

    // Off in the settings: a drift number switches the pull on.
    auto off = stored;
    off.driftPull = false;
    BridgeArguments::applyTo (BridgeArguments::parse (split ("--drift-time-constant|120"), presets).parsed, PresetsFile(), off);
    EXPECT_TRUE (off.driftPull);
    EXPECT_EQ (off.driftTimeConstant, "120");
}

TEST (BridgeArguments, EverySettingsOptionComesFromItsDescription)
{
    // A setting with a command-line flag is listed in --help, names its value when it
    // is left out, and refuses a number just outside its row's range (the range the
    // engine keeps the value within) while taking the bounds themselves.
    const auto help = BridgeArguments::usage ("VantorelSettings.conf");

    for (const auto* field : ConfigFields::all)
    {
        if (field->flag.name == nullptr)
            continue;

        SCOPED_TRACE (field->key);
        const auto option = "--" + juce::String (field->flag.name);
        const auto words = ConfigFields::valueWords (*field);

        EXPECT_TRUE (help.contains ("\n  " + option + " " + field->flag.valueName)) << help;
        EXPECT_EQ (BridgeArguments::parse ({ option }, presets).error, option + " needs a value: " + words);

        if (! field->range.isGiven() || field->range.words != nullptr)
            continue;

        const auto step = field->range.wholeNumbers ? 1.0 : 0.5;

        for (const auto bound : { field->range.lowest, field->range.highest })
            EXPECT_TRUE (BridgeArguments::parse ({ option + "=" + ConfigFields::shortNumber (bound) }, presets).ok());

        for (const auto beyond : { field->range.lowest - step, field->range.highest + step })
        {
            const auto argument = option + "=" + ConfigFields::shortNumber (beyond);
            EXPECT_EQ (BridgeArguments::parse ({ argument }, presets).error, argument + ": not " + words);
        }
    }
}

namespace
{
// A text each checked setting takes; a host name for the others.
juce::String goodTextOf (const FieldSpec& field)
{
    if (&field == &ConfigFields::customTrackerAddress)    return "/mixer/*/head";
    if (&field == &ConfigFields::customTrackerArguments)  return "yaw, -pitch, roll";
    if (&field == &ConfigFields::customTrackerWorldAxes
        || &field == &ConfigFields::customTrackerBodyAxes) return "y, -x, z";

    return "mixer.local";
}
}

TEST (BridgeArguments, EachSettingsOptionSetsItsOwnFieldAndNoOther)
{
    // A good value of each setting's option, as its kind takes one, over settings that
    // hold something else: the field takes the value as the settings file stores it,
    // and every other field stays, but for the one a number implies (custom, the pull on).
    ConfigValues stored;
    stored.ipAddress = "studio";
    stored.portNumber = "9000";
    stored.trackerPort = "9001";
    stored.mountingRotation = "0, 1, 0, 0";
    stored.smoothing = SmoothingStrength::medium;
    stored.driftPull = true;

    for (const auto* field : ConfigFields::all)
    {
        if (field->flag.name == nullptr)
            continue;

        SCOPED_TRACE (field->key);
        juce::String typed, expected;

        switch (field->kind)
        {
            case FieldKind::number:   typed = expected = ConfigFields::shortNumber (field->range.lowest); break;
            case FieldKind::flag:     typed = "off"; expected = "0"; break;
            case FieldKind::itemId:   typed = field->choices.names[0]; expected = "1"; break;
            case FieldKind::rotation: typed = "none"; break;
            case FieldKind::text:     typed = expected = goodTextOf (*field); break;
            case FieldKind::oscAddress:
            case FieldKind::receiverList: FAIL() << "no option reads this kind"; break;
        }

        const auto result = BridgeArguments::parse ({ "--" + juce::String (field->flag.name), typed }, presets);
        ASSERT_TRUE (result.ok()) << result.error;
        EXPECT_TRUE (result.parsed.isGiven (*field));

        auto values = stored;
        BridgeArguments::applyTo (result.parsed, PresetsFile(), values);

        values.forEachFieldWith (stored, [&] (const FieldSpec& each, const auto& value, const auto& before)
        {
            const auto implied = (&each == &ConfigFields::smoothing && (field == &ConfigFields::smoothingMinCutoff
                                                                        || field == &ConfigFields::smoothingBeta));

            if (&each == field)
                EXPECT_EQ (FieldText::write (value), expected);
            else if (implied)
                EXPECT_EQ (FieldText::write (value), FieldText::write (SmoothingStrength::custom));
            else
                EXPECT_EQ (FieldText::write (value), FieldText::write (before)) << each.key << " changed";
        });
    }
}

TEST (BridgeArguments, TheHelpListsTheSettingsOptionsInTheTablesOrderAmongTheBridgesOwn)
{
    // The bridge's own first, then each setting's option in the table's order (the
    // mounting's beside --calibrate, which finds it instead), then the rest of its own.
    const auto help = BridgeArguments::usage ("VantorelSettings.conf");
    juce::StringArray expected { "--input osc", "--input serial:NAME", "--input midi:NAME", "--preset N" };

    for (const auto* field : ConfigFields::all)
        if (field->flag.name != nullptr && field != &ConfigFields::mountingRotation)
            expected.add ("--" + juce::String (field->flag.name) + " " + field->flag.valueName);

    expected.addArray ({ "--mounting none", "--calibrate", "--save", "--settings FILE", "--list-ports", "--list-presets",
                         "--help, -h" });

    juce::StringArray listed;

    for (const auto& line : juce::StringArray::fromLines (help))
        if (line.startsWith ("  --"))
            listed.add (line.substring (2).upToFirstOccurrenceOf ("  ", false, false));

    EXPECT_EQ (listed.joinIntoString ("\n"), expected.joinIntoString ("\n"));
}

TEST (BridgeArguments, TextsThatNameTheTrackersPortFollowItsSetting)
{
    // --input osc says where it listens: the setting's port, by its option; the
    // introduction names the port a first start listens on. Both are the setting's
    // default, not a number of their own.
    const auto help = BridgeArguments::usage ("VantorelSettings.conf");
    const auto port = ConfigFields::shortNumber (ConfigFields::trackerPort.range.fallback);
    const auto flag = "--" + juce::String (ConfigFields::trackerPort.flag.name);

    EXPECT_EQ (Session::firstStartTrackerPort(), (int) ConfigFields::trackerPort.range.fallback);
    EXPECT_TRUE (help.contains ("  --input osc          listen for the tracker (OSC, opentrack) on UDP port\n"
                                "                       " + port + ", or the one set by " + flag + " or the settings\n"))
        << help;
    EXPECT_TRUE (help.contains ("and listens for OSC on UDP port " + port + ".")) << help;
}
