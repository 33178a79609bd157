#pragma once

#include "logic/config/ConfigValues.h"
#include "logic/config/PresetsFile.h"
#include "logic/output/OutputSettings.h"

#include <vector>

/**
    The extra receivers: up to four rows, each sending every sample's messages to a
    host and port of its own, as a preset of presets.xml defines them or as the main
    window does. The settings keep them under one key, "receivers", as XML:

    @code
    <RECEIVERS><RECEIVER enabled="1" preset="3" host="127.0.0.1" port="9000" rate="60"/></RECEIVERS>
    @endcode

    preset is the ID of a preset in presets.xml (as the presets box and the first start
    number them), 0 for the main window's own messages; port is kept as typed, and read
    as the main window's port is; rate (sends a second at most, written only when
    set) likewise, read as EngineSettings::readRateLimit reads it. A value without rows, or the key missing (files from
    before the receivers), is the empty text: no extra receivers.

    Plain functions of their arguments: [any thread].
*/
namespace Receivers
{
    inline constexpr int maxRows = 4;

    /** The preset number that stands for the main window's own configuration. */
    inline constexpr int asMainWindow = 0;

    /** One row as the settings keep it. */
    struct Row
    {
        bool enabled = false;
        int preset = asMainWindow;
        juce::String host;
        juce::String port;
        juce::String rate;

        /** Why read could not use this row; such a row reads as switched off. */
        juce::String problem;

        /** Off, as the main window, no host, no port: a row nobody has filled in. */
        bool isBlank() const;

        bool operator== (const Row& other) const;
        bool operator!= (const Row& other) const   { return ! operator== (other); }
    };

    /** What a value holds. */
    struct List
    {
        /** The rows, in the value's order; never more than maxRows. */
        std::vector<Row> rows;

        /** One short reason for each part of the value that gave no row (a value that
            is not a RECEIVERS list, an element that is not a RECEIVER, a fifth row). */
        juce::StringArray leftOut;
    };

    /** Reads a value. Never fails: what cannot be read is left out with a reason, or
        kept as a row that is off with a problem (a preset that is not a number).
        Unknown attributes are ignored; a missing enabled is off, a missing preset is
        the main window's, a missing host or port is empty. */
    List read (const juce::String& value);

    /** The value for these rows: one RECEIVER each (at most maxRows), up to the last
        row that is not blank; the empty text when all are blank. A row with a problem
        is written switched off, without it. Written as the settings file gives a
        stored XML value back, so it reads back the same. */
    juce::String write (const std::vector<Row>& rows);

    //==============================================================================
    /** What applying the configuration makes of a row. */
    enum class Use
    {
        off,            // switched off (or blank)
        badRow,         // the value's row could not be read; kept off
        presetMissing,  // its preset is not in presets.xml (any more): nothing is sent
        sending         // handed to the engine
    };

    struct RowPlan
    {
        Use use = Use::off;
        int preset = asMainWindow;
        juce::String problem;      // a bad row's reason

        /** What a sending row's receiver is handed: its preset's messages on top of
            the main window's configuration, the row's host and port. */
        OutputSettings output;
    };

    /** The plan for each row of applied.receivers.

        applied is the configuration as the main window applies it (repaired); mainOutput
        is what the main output is handed (its quaternion layout the last valid one).
        A row as the main window sends exactly mainOutput's messages. A row with a
        preset takes applied, changes it as choosing that preset in the main window
        would, repairs it, and sends what the main output would send with it; when its
        quaternion key does not parse, the main window's layout serves if the key is the
        main window's own, otherwise no quaternion message goes out.
    */
    std::vector<RowPlan> plan (const ConfigValues& applied, const OutputSettings& mainOutput,
                               const PresetsFile& presets);

    /** The receivers the engine is given: the sending rows' outputs, in row order. */
    std::vector<OutputSettings> outputsOf (const std::vector<RowPlan>& plans);

    /** What the Options window says of a value's left-out parts; empty when nothing
        was left out. */
    juce::String describeLeftOut (const List& list);
}
