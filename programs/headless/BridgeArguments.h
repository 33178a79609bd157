#pragma once

#include "logic/config/ConfigValues.h"
#include "logic/config/PresetsFile.h"

#include <optional>
#include <vector>

/**
    The headless bridge's command line: the set-up a window would otherwise give
    (input, preset, destination, the motion stages and the send-rate limit), the
    lists that help choose it, --calibrate and --save.
    Options apply over the settings the bridge loaded (or a first start's values)
    for this run only; --save also writes the result to the settings file.

    Everything here is a plain function of its arguments: [any thread].
*/
namespace BridgeArguments
{
    /** What a command line asks for. A set-up value left empty keeps the settings' own. */
    struct Parsed
    {
        juce::String settingsPath;        // --settings FILE as typed; empty: the default file
        juce::String inputSource;         // --input: "osc" or "serial"; empty: as the settings say
        juce::String serialPortName;      // the NAME of --input serial:NAME
        int presetId = 0;                 // --preset, as a preset's ID; 0: none asked for
        std::optional<juce::String> host; // --host
        int port = 0;                     // --port, 1 to 65535; 0: none asked for

        std::optional<juce::String> mounting; // --mounting as mountingRotation keeps it; "" for none
        std::optional<SmoothingStrength> smoothing; // --smoothing, by its name
        juce::String smoothingMinCutoff;  // --smoothing-min-cutoff, as typed; empty: none asked for
        juce::String smoothingBeta;       // --smoothing-beta, likewise
        std::optional<bool> driftPull;    // --drift-pull on|off
        juce::String driftWindow;         // --drift-window, degrees as typed
        juce::String driftTimeConstant;   // --drift-time-constant, seconds as typed
        juce::String rateLimit;           // --rate-limit, sends a second as typed ("0": every sample)
        juce::String trackerPort;         // --tracker-port, as typed; empty: none asked for
        std::optional<TrackerListenOn> trackerListenOn; // --tracker-listen-on, by its name
        std::optional<juce::String> trackerFrom;        // --tracker-from, as typed; "" for any sender

        bool calibrate = false;
        bool save = false;
        bool listPorts = false;
        bool listPresets = false;
        bool help = false;

        /** True when the command line asks only for a list or the help: nothing runs. */
        bool onlyLists() const noexcept   { return help || listPorts || listPresets; }
    };

    /** A parse: the options, or a text naming the argument that is wrong and why. */
    struct Result
    {
        Parsed parsed;
        juce::String error;

        bool ok() const noexcept   { return error.isEmpty(); }
    };

    /** Reads the arguments (without the program's name). Value options take their
        value as the next argument or after "=" (--port=9000). --preset takes a
        preset's ID or its name (case ignored) among the presets given. Unknown
        options, a missing or malformed value, a number outside its range, an option
        given twice, two inputs, --save or --calibrate together with a list,
        --calibrate with --mounting, a smoothing or drift number beside a choice
        that does not use it (--smoothing medium, --drift-pull off): an error naming
        the argument.
    */
    Result parse (const juce::StringArray& arguments, const std::vector<PresetsFile::Entry>& presets);

    /** Applies the set-up over values: the preset first, as choosing it in the window
        does (the host, the serial port and the input stay), then the host, the port,
        the input, the motion settings and the rate limit. The smoothing numbers
        without --smoothing choose custom, the drift numbers without --drift-pull
        switch it on: a number given is a number meant to be used.
    */
    void applyTo (const Parsed& parsed, const PresetsFile& presets, ConfigValues& values);

    /** The configuration of a first start without a window: the window's first start
        (PresetsFile::firstStartValues) listening for OSC on UDP 8888, the one input
        that needs no set-up.
    */
    ConfigValues firstStartValues (const PresetsFile& presets);

    /** The text of --help; defaultSettingsFile is the file used without --settings.
        A setting's option, its value's name and its help come from its description. */
    juce::String usage (const juce::String& defaultSettingsFile);
}
