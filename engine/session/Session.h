#pragma once

#include "engine/configuration/ConfigurationRunner.h"
#include "engine/settings/SettingsFile.h"
#include "logic/config/ConfigValues.h"
#include "logic/config/EngineSettings.h"
#include "logic/config/PresetsFile.h"
#include "logic/config/SettingsStore.h"
#include "logic/config/TrackersFile.h"

#include <functional>
#include <optional>

/**
    What both front ends do between the user and the engine, in one place: the
    presets found and followed as they change on disk, the settings file read (an
    unreadable one kept before anything is written over it) and written, the
    configuration run and the input resumed, and a mounting calibration followed
    step by step. The window and the headless bridge show what it reports and pass
    on what the user does; neither keeps its own copy of these rules.

    Everything here runs on the message thread.
*/
class Session
{
public:
    /** [message thread] Starts with the engine's outputs off, no input, no presets. */
    Session() = default;

    //==============================================================================
    /** [message thread] Finds and reads presets.xml: from presetsSearchStart up, then
        in programFolder. reloadPresetsWhenDue then looks in the same places. */
    const PresetsFile& loadPresets (const juce::File& presetsSearchStart, const juce::File& programFolder);

    /** [message thread] The presets as last read. */
    const PresetsFile& getPresets() const noexcept   { return presets; }

    /** [message thread] Looks at presets.xml once a second (PresetsFile::reloadWhenDue)
        and reads it again when it changed on disk, appeared or went. True when it was
        read again: the front end then applies its configuration again (applyAgain, or
        its own apply), so a receiver whose preset came back sends again and one whose
        preset went stops. Nothing before loadPresets. */
    bool reloadPresetsWhenDue (double nowMs);

    /** [message thread] The tracker apps' forms (trackers.xml), found by loadPresets
        where presets.xml is looked for and handed to the engine. */
    const TrackersFile& getTrackers() const noexcept   { return trackers; }

    /** [message thread] Looks at trackers.xml once a second and, when it changed on
        disk, appeared or went, reads it again and hands its forms to the engine. True
        when it was read again. Nothing before loadPresets. */
    bool reloadTrackersWhenDue (double nowMs);

    //==============================================================================
    /** What a settings file holds, as read at start. */
    struct StoredSettings
    {
        bool fileExists = false;
        std::optional<SettingsStore::Kept> kept;   // the file could not be read: where it is kept, or why not
        std::optional<ConfigValues> values;        // none: missing, unreadable or marked not to be used
    };

    /** The configuration of a first start, when there is no settings file to use,
        over values: each setting's first-start value, then preset 1 of presets
        (PresetsFile::applyFirstStart), and the input the front end starts on its own:
        none for the window (the user chooses one there), OSC on the tracker port for
        the headless bridge, which has no switch to click. Both front ends take their
        first start from here. [any thread] */
    static ConfigValues firstStartValues (const PresetsFile& presets, EngineSettings::InputSource input,
                                          ConfigValues values = {});

    /** The UDP port a first start listens on for the tracker, as texts that tell
        of a first start name it. [any thread] */
    static int firstStartTrackerPort();

    /** [message thread] Reads the settings file; one that cannot be read is copied
        beside it first (SettingsStore::keepUnreadable). Writes nothing else. */
    static StoredSettings readSettings (const juce::File& settingsFile);

    /** [message thread] Reads the settings file again, changes its configuration
        (firstStart's when it holds none) with change, and writes it whole. Fails with
        the reason, writing nothing, when it cannot be written, or cannot be read and
        no copy of it could be kept. */
    static juce::Result rewriteSettings (const juce::File& settingsFile, const ConfigValues& firstStart,
                                         const std::function<void (ConfigValues&)>& change);

    /** [message thread] Opens the settings file the window keeps: read now (an
        unreadable one copied beside it), written millisecondsBeforeSaving after a
        change and tried again after a failed write (SettingsFile). */
    SettingsFile& openSettingsFile (const juce::File& file, int millisecondsBeforeSaving);

    /** [message thread] The settings file openSettingsFile opened; none before. */
    SettingsFile* getSettingsFile() noexcept               { return settingsFile.get(); }
    const SettingsFile* getSettingsFile() const noexcept   { return settingsFile.get(); }

    /** [message thread] Puts values into the open settings file: an unchanged value
        leaves the file alone, any change restarts its delayed write. Nothing before
        openSettingsFile. */
    void keepInSettingsFile (const ConfigValues& values);

    //==============================================================================
    /** [message thread] Runs values (their texts repaired in place) with the presets,
        and keeps them as the configuration applied again when the presets change. */
    ConfigurationRunner::Applied apply (ConfigValues& values);

    /** [message thread] Runs the configuration run last again, with the presets as
        they are now. */
    ConfigurationRunner::Applied applyAgain();

    /** [message thread] Starts the input the configuration run last names, as the user
        left it (ConfigurationRunner::resumeInput), and takes it as the input source. */
    ConfigurationRunner::Resumed resumeInput();

    //==============================================================================
    /** [message thread] The input the user chose and the engine was asked to run:
        OSC (listening, or waiting for the port), serial (a port opening, open or
        waited for), or none. A value of its own, not read back from a control. */
    EngineSettings::InputSource getInputSource() const noexcept   { return inputSource; }

    /** [message thread] Listens for OSC on the tracker port: the input is OSC. */
    void startOscInput();

    /** [message thread] Stops listening for OSC; an OSC input is then none. */
    void stopOscInput();

    /** [message thread] The serial port the user asked for is opening: the input is
        serial. (The front end asks the engine itself, so a test can stand in.) */
    void serialInputEngaged();

    /** [message thread] Closes the serial port; a serial input is then none. */
    void closeSerialInput();

    /** [message thread] The serial port refused to open: a serial input is none. */
    void serialInputRefused();

    /** [message thread] Opens the MIDI device of this name (a click on Connect: not
        waited for); true when it is now the input (opening or open). A refusal
        leaves no input; getStatus says why. */
    bool connectMidiInput (const juce::String& deviceName);

    /** [message thread] Closes the MIDI device; a MIDI input is then none. */
    void closeMidiInput();

    /** The name a MIDI device is kept by among the serial ports, where a front end
        lists both ("midi:Head Tracker"), and back; empty for a serial port's. [any thread] */
    static juce::String midiEntry (const juce::String& device)   { return "midi:" + device; }
    static juce::String midiDeviceOf (const juce::String& entry)
    {
        return entry.startsWith ("midi:") ? entry.substring (5) : juce::String();
    }
    /** How a MIDI device reads in a list it shares with serial ports. [any thread] */
    static juce::String midiLabel (const juce::String& device)   { return device + " (MIDI)"; }

    /** [message thread] The configuration run last. */
    const ConfigValues& getRunning() const noexcept   { return running; }

    /** [message thread] The runner, for what the front ends show of its plans. */
    const ConfigurationRunner& getRunner() const noexcept   { return runner; }

    /** [message thread] The engine, for the front ends' own controls and status. */
    TrackingEngine& getEngine() noexcept   { return engine; }

    //==============================================================================
    /** What changed in the mounting calibration since followCalibration last looked. */
    struct CalibrationNews
    {
        CalibrationFeed::State state;
        bool started = false;            // started again (here or from the tracker port)
        bool startedElsewhere = false;   // ... and not by startCalibration: "/bridge/calibrate"
        bool stepChanged = false;        // a running calibration is at a step not reported yet
    };

    /** [message thread] Starts the calibration; its start is not reported as
        startedElsewhere. */
    void startCalibration();

    /** [message thread] Ends the calibration; its result is forgotten. */
    void cancelCalibration();

    /** [message thread] The calibration's news, once a tick. */
    CalibrationNews followCalibration();

    //==============================================================================
    /** [message thread] The output key as last applied does not parse: the last valid
        layout serves (none before one). */
    bool isQuatKeyBad() const noexcept   { return quatKeyBad; }

    /** [message thread] True after the apply that changed the output key's text to one
        that does not parse (EngineSettings::KeyAlertGate): a front end with a window
        then says, once, how a key is written. Never for the configuration a program
        starts with, nor while the key stays as it was. */
    bool isBadKeyAlertDue() const noexcept   { return badKeyAlertDue; }

    /** [message thread] The item (1, 2, 3 ... in list order) of a list of the engine's
        ports (its getPortNames) that shows the port kept by this name: found by its
        name, or in an older file by its kernel device's (TrackingEngine::findListedPort);
        0 when the list has none. */
    int portItemFor (const juce::String& name, const juce::StringArray& listedNames) const;

private:
    /** Keeps whether the key applied parses, and whether that asks for the alert. */
    void noteQuatKey (const ConfigValues& values, const ConfigurationRunner::Applied& applied);

    ConfigurationRunner runner;
    TrackingEngine& engine { runner.getEngine() };

    std::unique_ptr<SettingsFile> settingsFile;   // opened by openSettingsFile
    PresetsFile presets;
    TrackersFile trackers;
    // Where loadPresets looked, for looking again; none before it.
    std::optional<std::pair<juce::File, juce::File>> presetsPlaces;
    ConfigValues running;
    EngineSettings::InputSource inputSource = EngineSettings::InputSource::none;

    int seenCalibrationStarts = 0;
    bool ownCalibrationStart = false;
    std::optional<CalibrationSteps::Step> shownCalibrationStep;

    EngineSettings::KeyAlertGate quatKeyAlert;
    bool quatKeyBad = false;
    bool badKeyAlertDue = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Session)
};
