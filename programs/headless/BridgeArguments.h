#pragma once

#include "logic/config/ConfigValues.h"
#include "logic/config/PresetsFile.h"

#include <array>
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
    /** What a command line asks for. The settings it gives are values over the
        settings' own: each field given is in `given`, and the rest are left alone.
    */
    struct Parsed
    {
        juce::String settingsPath;        // --settings FILE as typed; empty: the default file
        int presetId = 0;                 // --preset, as a preset's ID; 0: none asked for

        /** The settings given: --input (inputSource, and serialPortName for a serial
            port) and each setting's option as its field stores it (a choice as its item
            number, a switch as on or off, a mounting as the program writes one, a whole
            number as its digits read, other numbers as typed). */
        ConfigValues values;

        /** True when the command line gives this field. */
        bool isGiven (const FieldSpec& field) const noexcept;

        /** Takes text as the field's value, as the settings file would hold it. */
        void give (const FieldSpec& field, const juce::String& text);

        bool calibrate = false;
        bool save = false;
        bool listPorts = false;
        bool listPresets = false;
        bool help = false;

        /** True when the command line asks only for a list or the help: nothing runs. */
        bool onlyLists() const noexcept   { return help || listPorts || listPresets; }

    private:
        std::array<bool, ConfigFields::all.size()> given {};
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
        does (the host, the serial port and the input stay), then every field given.
        The smoothing numbers without --smoothing choose custom, the drift numbers
        without --drift-pull switch it on: a number given is a number meant to be used.
    */
    void applyTo (const Parsed& parsed, const PresetsFile& presets, ConfigValues& values);

    /** The text of --help; defaultSettingsFile is the file used without --settings.
        A setting's option, its value's name and its help come from its description,
        in the table's order between the bridge's own options. */
    juce::String usage (const juce::String& defaultSettingsFile);
}
